/*
 * Reads the file's flag word, changes the one bit and writes the word back, so the other
 * attributes stay as they were.
 */
#include "testing/posix/append_only.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kelbry::testing {

std::string SetAppendOnly(const std::filesystem::path& path, bool on) {
  // O_NONBLOCK keeps the open from waiting on a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path.string();
  int flags = 0;
  std::string reason;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    reason = "no file attributes on this file system";
  } else {
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) reason = "cannot set append-only here";
  }
  close(fd);
  return reason;
}

}  // namespace kelbry::testing
