// What /proc tells of another process, for waits on its state: the system
// call it waits in, the files it holds open.
#ifndef KELBRY_TESTING_PROC_STATE_H_
#define KELBRY_TESTING_PROC_STATE_H_

#include <sys/types.h>

#include <filesystem>

namespace kelbry::testing {

// Whether `pid` waits in system call `number` (SYS_read, for one);
// false while it runs or when /proc does not say.
bool WaitsInSystemCall(pid_t pid, long number);

// Whether one of `pid`'s descriptors is open on `path`.
bool HoldsOpen(pid_t pid, const std::filesystem::path& path);

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_PROC_STATE_H_
