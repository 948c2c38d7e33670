// A file written beside its final name and renamed into place, so that a
// reader (a web server) sees the old file or the whole new one, never
// half of it. Dropped before Place, the new file is removed.
#ifndef KELBRY_TOOLS_OUTPUT_REPLACED_FILE_H_
#define KELBRY_TOOLS_OUTPUT_REPLACED_FILE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace kelbry {

class ReplacedFile {
 public:
  explicit ReplacedFile(std::string path);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // False with `error` set when the file beside could not be made.
  bool Open(std::string& error);
  void Write(std::string_view text);
  // Flushes, syncs and closes the file beside.
  bool Finish(std::string& error);
  // Renames the finished file into place.
  bool Place(std::string& error);

 private:
  std::string path_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace kelbry

#endif  // KELBRY_TOOLS_OUTPUT_REPLACED_FILE_H_
