// A buffered text file over an open File, read line by line or written.
//
// Reading: a line ends at CR, at LF, or at CR LF (an LF right after a CR
// belongs to its line end), so text from DOS, Unix and old Mac editors
// reads alike. A UTF-8 byte-order mark at the very start of the file is
// skipped. A 0x1A byte ends the text like the end of the file. A line is
// cut to `max` characters and the rest of it skipped. Writing: lines end
// with CR LF; data reaches the file whenever the buffer fills and at Close.
#ifndef KELBRY_PLATFORM_DOS_TEXT_FILE_H_
#define KELBRY_PLATFORM_DOS_TEXT_FILE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace kelbry {

class LinePrefix;  // a line start looked for, as the reader compares it

class TextFile {
 public:
  // Transfers are of at most `buffer_size` bytes, into one buffer taken
  // here and kept for every file this object opens.
  explicit TextFile(std::size_t buffer_size = 64 * 1024);

  // Opens an existing file for reading (read access, compatibility sharing).
  int OpenInput(FileSystem& fs, std::string_view name);
  // Takes over an already opened file.
  void AttachInput(std::unique_ptr<File> file);
  void AttachOutput(std::unique_ptr<File> file);

  bool IsOpen() const { return file_ != nullptr; }

  // Sets `eof` when no character is left before the end or a 0x1A; may read.
  int AtEnd(bool& eof);
  // The next line, without its line end, cut to `max` characters; empty at
  // the end of the text.
  int ReadLine(std::string& line, std::size_t max = 255);
  // The same as a view, valid until the next read: it points into the
  // buffer unless the line runs across the end of a block.
  int ReadLineView(std::string_view& line, std::size_t max = 255);
  // The next line that begins with `prefix`, as a view like ReadLineView;
  // the lines before it are passed over in the buffer, never copied.
  // `found` is false when the text ends first.
  int ReadLineWithPrefix(std::string_view prefix, std::string_view& line, bool& found,
                         std::size_t max = 255);
  int Write(std::string_view text);
  // Room in the output buffer for `size` more bytes, which the caller fills
  // before anything else touches the file: what Write of them would do
  // without a transfer. Null when that Write would transfer; then Write.
  char* WriteRoom(std::size_t size) {
    if (!output_ || size >= transfer_ - pos_) return nullptr;
    char* room = buffer_ + pos_;
    pos_ += size;
    return room;
  }
  int WriteLine(std::string_view text);
  // Writes what is buffered (output), then closes. The file counts as closed
  // afterwards even when this fails.
  int Close();
  // Releases the file without writing what is buffered.
  void Abandon();

 private:
  int Fill();
  int FlushBuffer();
  // Fills until a character is in the buffer or the text has ended.
  int Refill();
  // Ends the buffer's text at its end mark, if one lies between checked_
  // and `limit` (by default, the end of the buffer's data).
  void ResolveMark(std::size_t limit = static_cast<std::size_t>(-1));
  // Ends the text at `mark`, in the buffer.
  void CutAtMark(const char* mark);
  // Index of the first CR or LF from pos_ on, or end_ when there is none.
  std::size_t LineEnd() const;
  // Moves past the line end at `end`, if the buffer holds one there.
  void ConsumeLineEnd(std::size_t end);
  // ReadLineWithPrefix within the buffer for a prefix that LinePrefix::Plain
  // takes: sets `line` and `found` for the first whole line that begins
  // with it, or returns where the rest of the buffer begins: the end, or a
  // line that runs on past it (which may begin with the prefix).
  const char* FindPlainPrefix(const LinePrefix& head, std::size_t max, std::string_view& line,
                              bool& found);
  // The same for any other prefix, in a buffer whose end mark is resolved.
  const char* FindPrefix(const LinePrefix& head, std::size_t max, std::string_view& line,
                         bool& found);
  // Takes a line that runs on past the buffer into split_line_; `found`
  // when it begins with `prefix`.
  int TakeSplitLine(std::string_view prefix, std::size_t max, bool& found);
  // Past the line end at `end`, in a buffer filled to `stop`: an LF right
  // after a CR belongs to it, and one after a CR at `stop` may only come
  // with the next block.
  const char* PastLineEnd(const char* end, const char* stop);

  std::unique_ptr<File> file_;
  bool output_ = false;
  std::size_t transfer_;
  // Page-aligned: the kernel copies into a buffer slowly when its place in
  // a page differs a little from the file position's.
  std::unique_ptr<char[]> storage_;
  char* buffer_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_start_ = true;     // nothing read yet: a byte-order mark may come
  bool cr_pending_ = false;  // the buffer ended on a CR: an LF next belongs to it
  bool hit_end_ = false;     // the physical end was reached
  bool mark_ahead_ = false;  // end_ stops at a 0x1A: the text ends there
  std::size_t checked_ = 0;  // the buffer up to here holds no 0x1A
  std::string split_line_;   // a line that did not lie whole in the buffer
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_DOS_TEXT_FILE_H_
