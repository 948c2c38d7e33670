#include "testing/posix/faketime_segments.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace kelbry::testing {

bool MakeFaketimePair(const std::string& name) {
  const std::string semaphore = name + "-sem";
  const std::string segment = name + "-shm";
  RemoveFaketimePair(name);
  sem_t* made = sem_open(semaphore.c_str(), O_CREAT | O_EXCL, 0600, 1);
  if (made == SEM_FAILED) return false;
  sem_close(made);
  const int fd = shm_open(segment.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  // Zeroed, as the library leaves the pair it makes for itself; a page
  // holds what it maps. Open to a child run as another user; a named
  // semaphore is the file sem.NAME in /dev/shm.
  const bool ok = fd >= 0 && ftruncate(fd, sysconf(_SC_PAGESIZE)) == 0 && fchmod(fd, 0666) == 0 &&
                  chmod(("/dev/shm/sem." + semaphore.substr(1)).c_str(), 0666) == 0;
  if (fd >= 0) close(fd);
  if (!ok) {
    const int error = errno;
    RemoveFaketimePair(name);
    errno = error;
  }
  return ok;
}

void RemoveFaketimePair(const std::string& name) {
  sem_unlink((name + "-sem").c_str());
  shm_unlink((name + "-shm").c_str());
}

std::string FaketimeShared(const std::string& name) { return name + "-sem " + name + "-shm"; }

FaketimeSegments::FaketimeSegments() {
  static std::atomic<int> made{0};
  // The runner's pid is its own while it lives; a pair of that name is one
  // a dead runner of the same pid left.
  name_ = "/kelbry-faketime-" + std::to_string(getpid()) + "-" + std::to_string(++made);
  if (!MakeFaketimePair(name_)) std::abort();
}

FaketimeSegments::~FaketimeSegments() { RemoveFaketimePair(name_); }

}  // namespace kelbry::testing
