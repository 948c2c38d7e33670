// Windows error codes as DOS error codes. Most Windows codes below 90 are
// the DOS numbers already; the rest are mapped to what DOS said for the
// same failure.
#ifndef KELBRY_PLATFORM_WIN32_WIN32_ERROR_H_
#define KELBRY_PLATFORM_WIN32_WIN32_ERROR_H_

#include <cstdint>

#include "platform/dos/dos_error.h"

namespace kelbry::dos {

// The one table from GetLastError values to DOS error codes.
int FromWin32(std::uint32_t win32_error, IoOp op);

}  // namespace kelbry::dos

#endif  // KELBRY_PLATFORM_WIN32_WIN32_ERROR_H_
