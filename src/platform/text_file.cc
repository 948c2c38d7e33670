#include "platform/text_file.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/stop_signal.h"

namespace kelbry {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEofMark = '\x1A';

// The error for a transfer in the wrong state: not open at all, or open the
// other way round.
int DirectionError(bool open, bool is_output, bool want_output) {
  if (!open) return dos::kFileNotOpen;
  if (is_output != want_output) return dos::kAccessDenied;
  return dos::kOk;
}

}  // namespace

TextFile::TextFile(std::size_t buffer_size) : buffer_(std::max<std::size_t>(buffer_size, 1)) {}

int TextFile::OpenInput(FileSystem& fs, std::string_view name) {
  if (IsOpen()) {
    if (int error = Close()) return error;
  }
  std::unique_ptr<File> file;
  if (int error = fs.Open(name, kAccessRead | kShareCompatibility, file)) return error;
  AttachInput(std::move(file));
  return dos::kOk;
}

int TextFile::OpenOutput(FileSystem& fs, std::string_view name) {
  if (IsOpen()) {
    if (int error = Close()) return error;
  }
  std::unique_ptr<File> file;
  if (int error = fs.Create(name, file)) return error;
  AttachOutput(std::move(file));
  return dos::kOk;
}

void TextFile::AttachInput(std::unique_ptr<File> file) {
  Abandon();
  file_ = std::move(file);
}

void TextFile::AttachOutput(std::unique_ptr<File> file) {
  Abandon();
  file_ = std::move(file);
  output_ = true;
}

int TextFile::Fill() {
  // Once a block: the listing step reads the scratch file once a day.
  CheckStopSignal();
  std::size_t got = 0;
  const int error = file_->Read(buffer_.data(), buffer_.size(), got);
  pos_ = 0;
  end_ = error != 0 ? 0 : got;
  if (error != 0) return error;
  if (got == 0) hit_end_ = true;
  // Looked for once per block, so that a line needs one scan, for its CR.
  if (const void* mark = std::memchr(buffer_.data(), kEofMark, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_.data());
    mark_ahead_ = true;
  }
  return dos::kOk;
}

int TextFile::AtEnd(bool& eof) {
  // On a failure too, so that a loop on `eof` cannot spin for ever.
  eof = true;
  if (int error = DirectionError(IsOpen(), output_, false)) return error;
  if (!hit_end_ && pos_ == end_ && !mark_ahead_) {
    if (int error = Fill()) return error;
  }
  if (!hit_end_ && pos_ == end_ && mark_ahead_) hit_end_ = true;
  eof = hit_end_;
  return dos::kOk;
}

bool TextFile::TakeWholeLine(std::string_view& line, std::size_t max) {
  if (!IsOpen() || output_ || pos_ >= end_) return false;
  const char* begin = buffer_.data() + pos_;
  const auto* cr = static_cast<const char*>(std::memchr(begin, kCr, end_ - pos_));
  // The character after the CR must be in the buffer too, for the LF test.
  if (cr == nullptr || cr + 1 >= buffer_.data() + end_) return false;
  const auto run = static_cast<std::size_t>(cr - begin);
  line = std::string_view(begin, std::min(run, max));
  pos_ += run + 1;
  if (buffer_[pos_] == kLf) ++pos_;
  return true;
}

int TextFile::ReadLineView(std::string_view& line, std::size_t max) {
  if (TakeWholeLine(line, max)) return dos::kOk;
  const int error = ReadLine(split_line_, max);
  line = split_line_;
  return error;
}

int TextFile::ReadLine(std::string& line, std::size_t max) {
  // Most lines lie whole in the buffer, their line end too.
  if (std::string_view whole; TakeWholeLine(whole, max)) {
    line.assign(whole);
    return dos::kOk;
  }
  line.clear();
  bool eof = false;
  for (;;) {
    if (int error = AtEnd(eof)) return error;
    if (eof) return dos::kOk;
    const char* begin = buffer_.data() + pos_;
    const char* end = buffer_.data() + end_;
    // The buffer ends at a 0x1A, if there is one: only the CR is looked for.
    const auto* cr = static_cast<const char*>(
        std::memchr(begin, kCr, static_cast<std::size_t>(end - begin)));
    const char* stop = cr != nullptr ? cr : end;
    const auto run = static_cast<std::size_t>(stop - begin);
    line.append(begin, std::min(run, max - line.size()));
    pos_ += run;
    if (stop == end) continue;
    ++pos_;
    // The LF of a CR LF pair may only come with the next block.
    if (int error = AtEnd(eof)) return error;
    if (!eof && buffer_[pos_] == kLf) ++pos_;
    return dos::kOk;
  }
}

int TextFile::FlushBuffer() {
  if (pos_ == 0) return dos::kOk;
  const std::string_view data(buffer_.data(), pos_);
  pos_ = 0;
  return file_->Write(data);
}

int TextFile::Write(std::string_view text) {
  // Most writes are a piece of a line that fits in the buffer as it stands.
  if (output_ && text.size() < buffer_.size() - pos_) {
    std::copy_n(text.data(), text.size(), buffer_.data() + pos_);
    pos_ += text.size();
    return dos::kOk;
  }
  if (int error = DirectionError(IsOpen(), output_, true)) return error;
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), buffer_.size() - pos_);
    std::copy_n(text.data(), n, buffer_.data() + pos_);
    pos_ += n;
    text.remove_prefix(n);
    if (pos_ == buffer_.size()) {
      // Once a block, never in Close, which may run while the stack unwinds.
      CheckStopSignal();
      if (int error = FlushBuffer()) return error;
    }
  }
  return dos::kOk;
}

int TextFile::WriteLine(std::string_view text) {
  if (int error = Write(text)) return error;
  return Write("\r\n");
}

int TextFile::Close() {
  if (!IsOpen()) return dos::kFileNotOpen;
  int error = output_ ? FlushBuffer() : dos::kOk;
  const int close_error = file_->Close();
  if (error == dos::kOk) error = close_error;
  Abandon();
  return error;
}

void TextFile::Abandon() {
  file_.reset();
  output_ = false;
  pos_ = 0;
  end_ = 0;
  hit_end_ = false;
  mark_ahead_ = false;
}

}  // namespace kelbry
