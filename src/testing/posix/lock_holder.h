// Another node of the host, as a second process: it holds files open for
// reading and writing, each under an fcntl write lock over all of it and an
// exclusive flock, until the holder is destroyed.
#ifndef KELBRY_TESTING_LOCK_HOLDER_H_
#define KELBRY_TESTING_LOCK_HOLDER_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace kelbry::testing {

class LockHolder {
 public:
  // Returns once the child holds every lock or has failed to take one.
  explicit LockHolder(const std::vector<std::string>& paths);
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder();

  bool locked() const { return locked_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_LOCK_HOLDER_H_
