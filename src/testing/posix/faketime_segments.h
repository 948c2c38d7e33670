// The semaphore and shared segment libfaketime attaches to when
// FAKETIME_SHARED names them, made by the test runner for one child and
// removed with it. Left to itself the library makes a pair named by the
// child's pid and removes it only at a normal exit: one killed leaves its
// pair, which a later process given the same pid finds, and starts
// faketime otherwise, with other system calls.
#ifndef KELBRY_TESTING_FAKETIME_SEGMENTS_H_
#define KELBRY_TESTING_FAKETIME_SEGMENTS_H_

#include <string>

namespace kelbry::testing {

// The pair NAME-sem and NAME-shm (NAME begins with a slash), open to every
// user, replacing one of that name a dead process left; false if the
// system refuses it.
bool MakeFaketimePair(const std::string& name);
void RemoveFaketimePair(const std::string& name);
// The value of FAKETIME_SHARED that names the pair.
std::string FaketimeShared(const std::string& name);

class FaketimeSegments {
 public:
  FaketimeSegments();
  FaketimeSegments(const FaketimeSegments&) = delete;
  FaketimeSegments& operator=(const FaketimeSegments&) = delete;
  ~FaketimeSegments();

  std::string Shared() const { return FaketimeShared(name_); }

 private:
  std::string name_;
};

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_FAKETIME_SEGMENTS_H_
