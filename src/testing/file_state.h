// A file's bytes and modification time, to show that a run left it alone.
#ifndef KELBRY_TESTING_FILE_STATE_H_
#define KELBRY_TESTING_FILE_STATE_H_

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace kelbry::testing {

struct FileState {
  std::string bytes;
  timespec mtime{};
  bool operator==(const FileState& other) const {
    return bytes == other.bytes && mtime.tv_sec == other.mtime.tv_sec &&
           mtime.tv_nsec == other.mtime.tv_nsec;
  }
};

inline FileState StateOf(const std::filesystem::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {ReadFile(path), info.st_mtim};
}

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_FILE_STATE_H_
