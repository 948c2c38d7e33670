// DOS error codes, the numbers the program reports and exits with.
#ifndef KELBRY_PLATFORM_DOS_DOS_ERROR_H_
#define KELBRY_PLATFORM_DOS_DOS_ERROR_H_

#include <string>

namespace kelbry::dos {

inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kInvalidAccessCode = 12;
inline constexpr int kWriteProtected = 19;
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
inline constexpr int kGeneralFailure = 31;
inline constexpr int kSharingViolation = 32;
inline constexpr int kLockViolation = 33;
inline constexpr int kFileExists = 80;

// Run-time error numbers of the program's own I/O checks.
inline constexpr int kReadPastEnd = 100;    // a record read came up short
inline constexpr int kDiskWriteError = 101;  // a write came up short (disk full)
inline constexpr int kFileNotOpen = 103;
inline constexpr int kHeapOverflow = 203;

// Which DOS operation failed; the same errno can mean different things.
enum class IoOp { kOpen, kCreate, kRead, kWrite, kSeek, kClose, kRemove };

// The one table from POSIX errno values to DOS error codes.
int FromErrno(int posix_errno, IoOp op);

// What an error code means, in fixed English words: what a layer says of a
// failure it knows nothing more about.
std::string Reason(int code);

}  // namespace kelbry::dos

#endif  // KELBRY_PLATFORM_DOS_DOS_ERROR_H_
