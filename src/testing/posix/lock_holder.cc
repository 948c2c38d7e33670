#include "testing/posix/lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kelbry::testing {

LockHolder::LockHolder(const std::vector<std::string>& paths) {
  int ready[2];
  int release[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  if (pipe2(release, O_CLOEXEC) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    close(ready[0]);
    close(release[1]);
    bool ok = true;
    for (const std::string& path : paths) {
      const int fd = open(path.c_str(), O_RDWR);
      struct flock range {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      ok = ok && fd >= 0 && fcntl(fd, F_SETLK, &range) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    char answer = ok ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(2);
    // Until the parent says so, or goes away.
    while (read(release[0], &answer, 1) < 0 && errno == EINTR) {
    }
    _exit(ok ? 0 : 1);
  }
  // The parent gives up its write end first: should the child die before
  // answering, the read sees the end of the pipe instead of waiting.
  close(ready[1]);
  close(release[0]);
  release_ = release[1];
  char answer = 'n';
  ssize_t got = 0;
  while (child_ > 0 && (got = read(ready[0], &answer, 1)) < 0 && errno == EINTR) {
  }
  locked_ = child_ > 0 && got == 1 && answer == 'y';
  close(ready[0]);
}

LockHolder::~LockHolder() {
  if (release_ >= 0) close(release_);
  if (child_ > 0) {
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace kelbry::testing
