#include "platform/dos/dos_error.h"

#include <cerrno>

namespace kelbry::dos {

int FromErrno(int posix_errno, IoOp op) {
  switch (posix_errno) {
    case 0:
      return kOk;
    case ENOENT:
      // Creating only fails this way when a directory on the way is missing;
      // elsewhere the resolver has already told a missing directory apart.
      return op == IoOp::kCreate ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kNotEnoughMemory;
    case EINVAL:
      return op == IoOp::kOpen ? kInvalidAccessCode : kGeneralFailure;
    case EROFS:
      return kWriteProtected;
    case EIO:
      if (op == IoOp::kRead) return kReadFault;
      if (op == IoOp::kWrite || op == IoOp::kClose) return kWriteFault;
      return kGeneralFailure;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT  // not in every C library
    case EDQUOT:
#endif
      // DOS has no "disk full" code for writes: the write just comes up
      // short. A create that finds no room is refused like a full directory.
      return op == IoOp::kCreate ? kAccessDenied : kDiskWriteError;
    case EEXIST:
      return kFileExists;
    default:
      break;
  }
  // EWOULDBLOCK may equal EAGAIN, so it cannot be a second case label.
  if (posix_errno == EAGAIN || posix_errno == EWOULDBLOCK) {
    // At open time a conflicting lock is the sharing check failing; on a
    // transfer it is a locked byte range.
    return op == IoOp::kOpen || op == IoOp::kCreate ? kSharingViolation
                                                    : kLockViolation;
  }
  return kGeneralFailure;
}

std::string Reason(int code) {
  switch (code) {
    case kFileNotFound: return "no such file";
    case kPathNotFound: return "no such directory";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kInvalidHandle: return "invalid handle";
    case kNotEnoughMemory: return "not enough memory";
    case kInvalidAccessCode: return "invalid access code";
    case kWriteProtected: return "write-protected";
    case kWriteFault: return "write fault";
    case kReadFault: return "read fault";
    case kGeneralFailure: return "general failure";
    case kSharingViolation: return "sharing violation";
    case kLockViolation: return "lock violation";
    case kFileExists: return "file exists";
    case kReadPastEnd: return "read past the end";
    case kDiskWriteError: return "disk full";
    case kFileNotOpen: return "file not open";
    case kHeapOverflow: return "out of memory";
    default: return "DOS error " + std::to_string(code);
  }
}

}  // namespace kelbry::dos
