/*
 * Takes snapshots of another process from /proc, which may be stale as soon as they are read.
 */
#include "testing/posix/proc_state.h"

#include <string>
#include <system_error>

#include "testing/temp_dir.h"

namespace kelbry::testing {

namespace fs = std::filesystem;

bool WaitsInSystemCall(pid_t pid, long number) {
  // "running", or the call's number followed by its arguments.
  const std::string call = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
  // The trailing space keeps call 1 from matching a line for call 12.
  const std::string wanted = std::to_string(number) + " ";
  return call.starts_with(wanted);
}

bool HoldsOpen(pid_t pid, const fs::path& path) {
  std::error_code error;
  // With an error code passed, an unreadable directory gives an empty loop.
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (fs::read_symlink(fd.path(), error) == path) return true;
  }
  return false;
}

}  // namespace kelbry::testing
