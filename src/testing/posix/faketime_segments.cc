#include "testing/posix/faketime_segments.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace kelbry::testing {

FaketimeSegments::FaketimeSegments() {
  static std::atomic<int> made{0};
  // The runner's pid is its own while it lives; a pair of that name is one
  // a dead runner of the same pid left.
  const std::string name =
      "/kelbry-faketime-" + std::to_string(getpid()) + "-" + std::to_string(++made);
  semaphore_ = name + "-sem";
  segment_ = name + "-shm";
  sem_unlink(semaphore_.c_str());
  shm_unlink(segment_.c_str());
  sem_t* semaphore = sem_open(semaphore_.c_str(), O_CREAT | O_EXCL, 0600, 1);
  if (semaphore == SEM_FAILED) std::abort();
  sem_close(semaphore);
  const int segment = shm_open(segment_.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  // Zeroed, as the library leaves the pair it makes for itself; a page
  // holds what it maps.
  if (segment < 0 || ftruncate(segment, sysconf(_SC_PAGESIZE)) != 0) std::abort();
  // Open to a child run as another user; a named semaphore is the file
  // sem.NAME in /dev/shm.
  if (fchmod(segment, 0666) != 0 || chmod(("/dev/shm/sem." + semaphore_.substr(1)).c_str(), 0666) != 0) {
    std::abort();
  }
  close(segment);
}

FaketimeSegments::~FaketimeSegments() {
  sem_unlink(semaphore_.c_str());
  shm_unlink(segment_.c_str());
}

}  // namespace kelbry::testing
