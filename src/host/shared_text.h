// A text file opened with sharing: input denies nothing to other
// processes, and an append lands on the DOS end-of-file byte 0x1A of the
// file's last 128-byte block. Transfers are 128 bytes at most. Every open,
// whatever its outcome, and every close leave DefaultMode in force.
#ifndef KELBRY_HOST_SHARED_TEXT_H_
#define KELBRY_HOST_SHARED_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "host/share.h"
#include "platform/files.h"
#include "platform/dos/text_file.h"

namespace kelbry {

inline constexpr std::size_t kSharedTextBuffer = 128;
inline constexpr std::size_t kSharedTextName = 64;

class SharedText {
 public:
  SharedText(ShareState& share, FileSystem& fs) : share_(share), fs_(fs) {}

  // Binds the name (its first 64 characters); no file is touched.
  void AssignShared(std::string_view name);
  const std::string& name() const { return name_; }

  // Each returns 0 or the DOS error; a failed open leaves the file closed.
  int Reset();    // input, deny none
  int Rewrite();  // output: created or emptied
  int Append();   // output from the 0x1A, or a new file

  int AtEnd(bool& eof) { return text_.AtEnd(eof); }
  int ReadLine(std::string& line) { return text_.ReadLine(line); }
  int WriteLine(std::string_view line) { return text_.WriteLine(line); }
  int Close();
  bool IsOpen() const { return text_.IsOpen(); }

 private:
  int Opened(bool ok);

  ShareState& share_;
  FileSystem& fs_;
  std::string name_;
  TextFile text_{kSharedTextBuffer};
};

// Places an append on `file`: at the first 0x1A of the block of 128 bytes
// that holds the file's last byte, else at the end. Returns 0 or the error.
int FindEofMark(File& file);

}  // namespace kelbry

#endif  // KELBRY_HOST_SHARED_TEXT_H_
