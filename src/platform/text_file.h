// A buffered text file over an open File, read line by line or written.
//
// Reading: a line ends at CR, and an LF right after the CR belongs to the
// line end; a lone LF is an ordinary character. A 0x1A byte ends the text
// like the end of the file. A line is cut to 255 characters and the rest of
// it skipped. Writing: lines end with CR LF; data reaches the file whenever
// the buffer fills and at Close.
#ifndef KELBRY_PLATFORM_TEXT_FILE_H_
#define KELBRY_PLATFORM_TEXT_FILE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kelbry {

class TextFile {
 public:
  explicit TextFile(std::size_t buffer_size = 64 * 1024);

  // Opens an existing file for reading (read access, compatibility sharing).
  int OpenInput(FileSystem& fs, std::string_view name);
  // Creates or empties the file for writing.
  int OpenOutput(FileSystem& fs, std::string_view name);
  // Takes over an already opened file.
  void AttachInput(std::unique_ptr<File> file);
  void AttachOutput(std::unique_ptr<File> file);

  bool IsOpen() const { return file_ != nullptr; }
  bool IsOutput() const { return output_; }

  // Sets `eof` when no character is left before the end or a 0x1A; may read.
  int AtEnd(bool& eof);
  // The next line, without its line end, cut to `max` characters.
  int ReadLine(std::string& line, std::size_t max = 255);
  // The same as a view, valid until the next read: it points into the
  // buffer when the line lies whole in it, which spares a reader that
  // skips most lines a copy of each.
  int ReadLineView(std::string_view& line, std::size_t max = 255);
  int Write(std::string_view text);
  int WriteLine(std::string_view text);
  // Writes what is buffered (output), then closes. The file counts as closed
  // afterwards even when this fails.
  int Close();
  // Releases the file without writing what is buffered.
  void Abandon();

 private:
  int Fill();
  int FlushBuffer();
  // Takes the next line when it and its line end lie whole in the buffer.
  bool TakeWholeLine(std::string_view& line, std::size_t max);

  std::unique_ptr<File> file_;
  bool output_ = false;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool hit_end_ = false;  // the 0x1A or the physical end was reached
  bool mark_ahead_ = false;  // end_ stops at a 0x1A: the text ends there
  std::string split_line_;  // a viewed line that did not lie whole in the buffer
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_TEXT_FILE_H_
