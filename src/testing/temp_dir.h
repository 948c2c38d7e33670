// Files on disk for tests: a scratch directory removed with everything in
// it, and whole files written and read in one call.
#ifndef KELBRY_TESTING_TEMP_DIR_H_
#define KELBRY_TESTING_TEMP_DIR_H_

#include <filesystem>
#include <string>

namespace kelbry::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Creates the missing directories above `path`; throws when it cannot.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_TEMP_DIR_H_
