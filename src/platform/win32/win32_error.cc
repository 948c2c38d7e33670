/*
 * Turns a Windows error code into the DOS code that the file layer returns and describes. It is
 * one stateless switch: most codes map the same way for every operation, and `op` decides only
 * where the same Windows code means different things to an open, a create, a read or a write.
 */
#include "platform/win32/win32_error.h"

#include <windows.h>

namespace kelbry::dos {

int FromWin32(std::uint32_t win32_error, IoOp op) {
  switch (win32_error) {
    // Zero comes back as success, so a caller must read GetLastError before another call can reset
    // it.
    case ERROR_SUCCESS:
      return kOk;
    case ERROR_FILE_NOT_FOUND:
      // A create makes a missing file itself, so what is missing must be the path.
      return op == IoOp::kCreate ? kPathNotFound : kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_CANT_ACCESS_FILE:
      // A drive that does not exist is a missing path for every caller;
      // DOS's own "invalid drive" came from calls the program never makes.
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_BUSY:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_NOT_SUPPORTED:
    // ReplaceFileW's partial failures share this code; CauseOf tells them apart from the raw
    // error.
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
    case ERROR_USER_MAPPED_FILE:
      return kAccessDenied;
    case ERROR_INVALID_HANDLE:
      return kInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kNotEnoughMemory;
    case ERROR_INVALID_ACCESS:
      return kInvalidAccessCode;
    case ERROR_INVALID_PARAMETER:
      return op == IoOp::kOpen ? kInvalidAccessCode : kGeneralFailure;
    case ERROR_WRITE_PROTECT:
      return kWriteProtected;
    case ERROR_WRITE_FAULT:
      return kWriteFault;
    case ERROR_READ_FAULT:
      return kReadFault;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_IO_DEVICE:
      // The device error names no direction, so `op` gives it; a close counts as a write, a seek
      // as neither.
      if (op == IoOp::kRead) return kReadFault;
      if (op == IoOp::kWrite || op == IoOp::kClose) return kWriteFault;
      return kGeneralFailure;
    case ERROR_SHARING_VIOLATION:
      return kSharingViolation;
    case ERROR_LOCK_VIOLATION:
      return kLockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      // As on POSIX: a write comes up short, a create is refused.
      return op == IoOp::kCreate ? kAccessDenied : kDiskWriteError;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return kFileExists;
    default:
      return kGeneralFailure;
  }
}

}  // namespace kelbry::dos
