/*
 * Opens a named text file for input, output or append through the share layer, then hands the File
 * to text_, which does the line work. Reset, Rewrite and Append each drop a file still open,
 * attach the new one only on success and finish in Opened. FindEofMark picks the position where an
 * append starts.
 */
#include "host/shared_text.h"

#include <array>
#include <memory>

namespace kelbry {

void SharedText::AssignShared(std::string_view name) {
  if (text_.IsOpen()) text_.Abandon();
  name_ = std::string(name.substr(0, kSharedTextName));
}

// Goes by `ok`, not ShareError alone: when Append creates a missing file, ShareError still holds
// the code of the failed open.
int SharedText::Opened(bool ok) {
  int result = ok ? 0 : share_.ShareError;
  SetShareMode(share_, DefaultMode);
  return result;
}

int SharedText::Reset() {
  if (text_.IsOpen()) text_.Abandon();
  SetShareMode(share_, ReadDenyNone);
  std::unique_ptr<File> file;
  bool ok = ShareOpen(share_, fs_, name_, share_.OpenMode, file);
  if (ok) text_.AttachInput(std::move(file));
  return Opened(ok);
}

int SharedText::Rewrite() {
  if (text_.IsOpen()) text_.Abandon();
  std::unique_ptr<File> file;
  bool ok = ShareCreate(share_, fs_, name_, file);
  if (ok) text_.AttachOutput(std::move(file));
  return Opened(ok);
}

int SharedText::Append() {
  if (text_.IsOpen()) text_.Abandon();
  SetShareMode(share_, DefaultMode);
  std::unique_ptr<File> file;
  bool ok = ShareOpen(share_, fs_, name_, share_.OpenMode, file);
  if (ok) {
    int error = FindEofMark(*file);
    // The file opened but could not be positioned: it is never attached, so text_ stays closed.
    if (error != 0) {
      share_.ShareError = static_cast<std::uint16_t>(error);
      ok = false;
    }
  } else {
    ok = ShareCreate(share_, fs_, name_, file);
  }
  if (ok) text_.AttachOutput(std::move(file));
  return Opened(ok);
}

int SharedText::Close() {
  int result = text_.IsOpen() ? text_.Close() : 0;
  SetShareMode(share_, DefaultMode);
  return result;
}

int FindEofMark(File& file) {
  std::int64_t size = 0;
  if (int error = file.Seek(0, SeekFrom::kEnd, size)) return error;
  if (size == 0) return 0;
  // The -1 keeps a full last block: size 128 gives block 0, not 128; size 300 gives 256.
  std::int64_t block = (size - 1) / 128 * 128;
  std::int64_t position = 0;
  if (int error = file.Seek(block, SeekFrom::kStart, position)) return error;
  std::array<char, 128> bytes{};
  std::size_t got = 0;
  if (int error = file.Read(bytes.data(), bytes.size(), got)) return error;
  std::size_t mark = 0;
  while (mark < got && bytes[mark] != '\x1a') ++mark;
  return file.Seek(block + static_cast<std::int64_t>(mark), SeekFrom::kStart, position);
}

}  // namespace kelbry
