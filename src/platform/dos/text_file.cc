#include "platform/dos/text_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/dos/dos_error.h"
#include "platform/stop_signal.h"

namespace kelbry {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEofMark = '\x1A';
constexpr char kByteOrderMark[3] = {'\xEF', '\xBB', '\xBF'};
constexpr std::size_t kPage = 4096;
// Readable bytes past the buffer's data: a block of the line search.
constexpr std::size_t kSlack = 64;

// The error for a transfer in the wrong state: not open at all, or open the
// other way round.
int DirectionError(bool open, bool is_output, bool want_output) {
  if (!open) return dos::kFileNotOpen;
  if (is_output != want_output) return dos::kAccessDenied;
  return dos::kOk;
}

// The first CR or LF in [p, end), or end.
const char* FindLineEnd(const char* p, const char* end) {
  while (p < end && *p != kCr && *p != kLf) ++p;
  return p;
}

// The first CR, LF or end mark in [p, end), or end; the 15 bytes past end
// must be readable (the buffer's slack).
const char* FindLineOrMark(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i mark = _mm_set1_epi8(kEofMark);
  for (; p < end; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
        _mm_cmpeq_epi8(bytes, mark))));
    if (hits != 0) return std::min(p + std::countr_zero(hits), end);
  }
  return end;
#else
  while (p < end && *p != kCr && *p != kLf && *p != kEofMark) ++p;
  return p;
#endif
}

}  // namespace

// A prefix of up to 8 bytes, compared in one step: comparing byte by byte,
// the first difference falls at a different place from line to line, and
// the branch is mistaken each time.
class LinePrefix {
 public:
  explicit LinePrefix(std::string_view text) : text_(text) {
    if (text.size() > sizeof bytes_) return;
    // Byte by byte into whole words: a call for a few bytes costs more.
    char bytes[sizeof bytes_] = {};
    char mask[sizeof mask_] = {};
    for (std::size_t i = 0; i < text.size(); ++i) {
      bytes[i] = text[i];
      mask[i] = '\xFF';
    }
    std::memcpy(&bytes_, bytes, sizeof bytes_);
    std::memcpy(&mask_, mask, sizeof mask_);
    plain_ = !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
      return c == kCr || c == kLf || c == kEofMark;
    });
  }
  // Whether it can be looked for by line starts alone: 1 to 8 bytes, none
  // of them a line end or the end mark, so that neither can pass for a
  // match.
  bool Plain() const { return plain_; }
  // For a prefix of 1 to 8 bytes, with 8 readable bytes at `at`: whether
  // they begin with it (for a plain one, so does the line starting there).
  bool Heads(const char* at) const {
    std::uint64_t head = 0;
    std::memcpy(&head, at, sizeof head);
    return ((head ^ bytes_) & mask_) == 0;
  }
  std::size_t size() const { return text_.size(); }
  std::string_view text() const { return text_; }
  // Whether the line [begin, end) begins with it; `stop` is the end of the
  // readable bytes.
  bool Starts(const char* begin, const char* end, const char* stop) const {
    if (text_.empty()) return true;
    if (static_cast<std::size_t>(end - begin) < text_.size()) return false;
    if (mask_ != 0 && stop - begin >= static_cast<std::ptrdiff_t>(sizeof bytes_)) {
      return Heads(begin);
    }
    return std::string_view(begin, text_.size()) == text_;
  }

 private:
  std::string_view text_;
  std::uint64_t bytes_ = 0;
  std::uint64_t mask_ = 0;
  bool plain_ = false;
};

namespace {

// The positions where a plain prefix may begin a line: after a CR or LF,
// with the prefix's second and middle bytes in place (for a date, the
// last digits of month and day, which differ most from line to line); and
// those after an end mark, where the text stops.
struct CandidateFilter {
  explicit CandidateFilter(const LinePrefix& prefix)
      : first(prefix.size() > 1 ? 1 : 0),
        second(prefix.size() / 2),
        first_byte(prefix.text()[first]),
        second_byte(prefix.text()[second]) {}

  // The first group of 64 positions from `at` on, in steps of 64, that
  // holds a candidate, with bit i of `bits` set for one at group[i]; or,
  // with `bits` 0, where the groups stopped: before `limit`, up to which a
  // group's bytes (and the byte before it) are readable with 8 to spare.
  const char* Next(const char* at, const char* limit, std::uint64_t& bits) const;

  std::size_t first;
  std::size_t second;
  char first_byte;
  char second_byte;
};

#if defined(__x86_64__) || defined(__i386__)
const char* NextSse2(const CandidateFilter& filter, const char* at, const char* limit,
                     std::uint64_t& bits) {
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i first = _mm_set1_epi8(filter.first_byte);
  const __m128i second = _mm_set1_epi8(filter.second_byte);
  const auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const auto group16 = [&](const char* from) {
    const __m128i before = load(from - 1);
    const __m128i after_end = _mm_or_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(before, lf));
    const __m128i in_place = _mm_and_si128(_mm_cmpeq_epi8(load(from + filter.first), first),
                                           _mm_cmpeq_epi8(load(from + filter.second), second));
    const __m128i after_mark = _mm_cmpeq_epi8(before, _mm_set1_epi8(kEofMark));
    return static_cast<std::uint64_t>(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_and_si128(after_end, in_place), after_mark))));
  };
  for (; limit - at >= 64 + 8; at += 64) {
    bits = group16(at) | group16(at + 16) << 16 | group16(at + 32) << 32 | group16(at + 48) << 48;
    if (bits != 0) return at;
  }
  bits = 0;
  return at;
}

// The same 32 bytes at a time, where the processor has them.
[[gnu::target("avx2")]] inline std::uint64_t Group32(const char* from, std::size_t first,
                                                     std::size_t second, __m256i first_byte,
                                                     __m256i second_byte) {
  const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from - 1));
  const __m256i after_end = _mm256_or_si256(_mm256_cmpeq_epi8(before, _mm256_set1_epi8(kCr)),
                                            _mm256_cmpeq_epi8(before, _mm256_set1_epi8(kLf)));
  const __m256i in_place = _mm256_and_si256(
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + first)),
                        first_byte),
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + second)),
                        second_byte));
  const __m256i after_mark = _mm256_cmpeq_epi8(before, _mm256_set1_epi8(kEofMark));
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_or_si256(_mm256_and_si256(after_end, in_place), after_mark)));
}

[[gnu::target("avx2")]] const char* NextAvx2(const CandidateFilter& filter, const char* at,
                                             const char* limit, std::uint64_t& bits) {
  const __m256i first = _mm256_set1_epi8(filter.first_byte);
  const __m256i second = _mm256_set1_epi8(filter.second_byte);
  for (; limit - at >= 64 + 8; at += 64) {
    bits = Group32(at, filter.first, filter.second, first, second) |
           Group32(at + 32, filter.first, filter.second, first, second) << 32;
    if (bits != 0) return at;
  }
  bits = 0;
  return at;
}

const char* CandidateFilter::Next(const char* at, const char* limit, std::uint64_t& bits) const {
  static const auto next = __builtin_cpu_supports("avx2") ? NextAvx2 : NextSse2;
  return next(*this, at, limit, bits);
}
#else
const char* CandidateFilter::Next(const char* at, const char* limit, std::uint64_t& bits) const {
  for (; limit - at >= 64 + 8; at += 64) {
    bits = 0;
    for (std::size_t i = 0; i < 64; ++i) {
      const char* p = at + i;
      if (((p[-1] == kCr || p[-1] == kLf) && p[first] == first_byte && p[second] == second_byte) ||
          p[-1] == kEofMark) {
        bits |= std::uint64_t{1} << i;
      }
    }
    if (bits != 0) return at;
  }
  bits = 0;
  return at;
}
#endif

}  // namespace


TextFile::TextFile(std::size_t buffer_size)
    : transfer_(std::max<std::size_t>(buffer_size, 1)) {
  // Room for a whole byte-order mark, whatever the transfer size.
  std::size_t capacity = std::max<std::size_t>(transfer_, sizeof kByteOrderMark);
  // Past the end, room for the last block the line search looks at whole.
  // Left as the system gives it, so that only what a file fills is ever
  // touched; what the search looks at past the data is cleared when read.
  std::size_t room = capacity + kPage + kSlack;
  storage_ = std::make_unique_for_overwrite<char[]>(room);
  void* start = storage_.get();
  buffer_ = static_cast<char*>(std::align(kPage, capacity, start, room));
}

int TextFile::OpenInput(FileSystem& fs, std::string_view name) {
  if (IsOpen()) {
    if (int error = Close()) return error;
  }
  std::unique_ptr<File> file;
  if (int error = fs.Open(name, kAccessRead | kShareCompatibility, file)) return error;
  AttachInput(std::move(file));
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
  int error = file_->Read(buffer_, transfer_, got);
  pos_ = 0;
  end_ = 0;
  if (error != 0) return error;
  if (at_start_) {
    // A mark cut by a short transfer is completed before it is judged.
    std::size_t more = got;
    while (more > 0 && got < sizeof kByteOrderMark &&
           std::memcmp(buffer_, kByteOrderMark, got) == 0) {
      const std::size_t count = std::min(transfer_, sizeof kByteOrderMark - got);
      if ((error = file_->Read(buffer_ + got, count, more)) != 0) return error;
      got += more;
    }
    at_start_ = false;
    if (got >= sizeof kByteOrderMark &&
        std::memcmp(buffer_, kByteOrderMark, sizeof kByteOrderMark) == 0) {
      pos_ = sizeof kByteOrderMark;
    }
  }
  if (got == 0) hit_end_ = true;
  end_ = got;
  // The line search may look at a block reaching past the data.
  std::fill_n(buffer_ + got, kSlack, '\0');
  // The end mark is looked for once per block, when the block is first
  // read from (ResolveMark), or by the prefix search as it goes.
  checked_ = 0;
  if (cr_pending_) {
    cr_pending_ = false;
    if (pos_ < end_ && buffer_[pos_] == kLf) ++pos_;
  }
  return dos::kOk;
}

void TextFile::ResolveMark(std::size_t limit) {
  limit = std::min(limit, end_);
  if (checked_ >= limit) return;
  if (const void* mark = std::memchr(buffer_ + checked_, kEofMark, limit - checked_)) {
    CutAtMark(static_cast<const char*>(mark));
    return;
  }
  checked_ = limit;
}

void TextFile::CutAtMark(const char* mark) {
  end_ = static_cast<std::size_t>(mark - buffer_);
  checked_ = end_;
  mark_ahead_ = true;
}

const char* TextFile::PastLineEnd(const char* end, const char* stop) {
  const char* next = end + 1;
  if (*end == kCr) {
    if (next < stop) {
      if (*next == kLf) ++next;
    } else if (!mark_ahead_) {
      cr_pending_ = true;
    }
  }
  return next;
}

int TextFile::Refill() {
  while (pos_ == end_ && !hit_end_ && !mark_ahead_) {
    if (int error = Fill()) return error;
  }
  return dos::kOk;
}

int TextFile::AtEnd(bool& eof) {
  // On a failure too, so that a loop on `eof` cannot spin for ever.
  eof = true;
  if (int error = DirectionError(IsOpen(), output_, false)) return error;
  if (int error = Refill()) return error;
  ResolveMark();
  eof = pos_ == end_;
  return dos::kOk;
}

std::size_t TextFile::LineEnd() const {
  return static_cast<std::size_t>(FindLineEnd(buffer_ + pos_, buffer_ + end_) - buffer_);
}

void TextFile::ConsumeLineEnd(std::size_t end) {
  pos_ = end;
  if (pos_ == end_) return;
  pos_ = static_cast<std::size_t>(PastLineEnd(buffer_ + end, buffer_ + end_) - buffer_);
}

int TextFile::TakeSplitLine(std::string_view prefix, std::size_t max, bool& found) {
  found = false;
  split_line_.clear();
  bool decided = prefix.empty();
  bool keep = decided;
  for (;;) {
    std::size_t end = LineEnd();
    // Only the line itself is looked through for the end mark.
    ResolveMark(end);
    end = std::min(end, end_);
    std::string_view run(buffer_ + pos_, end - pos_);
    if (!decided) {
      // Only as much of another line is kept as it takes to tell.
      const std::size_t head = std::min(run.size(), prefix.size() - split_line_.size());
      split_line_.append(run.substr(0, head));
      run.remove_prefix(head);
      if (split_line_.size() == prefix.size()) {
        decided = true;
        keep = split_line_ == prefix;
      }
    }
    if (keep) split_line_.append(run.substr(0, max - std::min(max, split_line_.size())));
    const bool line_ended = end < end_;
    ConsumeLineEnd(end);
    if (line_ended) break;
    if (int error = Refill()) return error;
    ResolveMark(pos_ + 1);
    if (pos_ == end_) break;  // the text ends inside the line
  }
  found = decided && keep;
  return dos::kOk;
}

const char* TextFile::FindPlainPrefix(const LinePrefix& head, std::size_t max,
                                      std::string_view& line, bool& found) {
  // Every line start is the buffer's first byte or follows a CR or LF.
  // The one after the CR of a CR LF pair is no line start, but its LF can
  // never begin a plain prefix. So the lines looked at are those that
  // start after a line end with two of the prefix's bytes in place, found
  // 64 bytes at a time, and the places after an end mark; the lines
  // between are never looked at, and only a match is looked through for
  // its end. The block's end mark, not yet looked for, turns up in order.
  const char* const start = buffer_ + pos_;
  const char* stop = buffer_ + end_;
  // What follows the last line end before `stop` (as it now stands).
  const auto last_start = [&] {
    const char* last = stop;
    while (last > start && last[-1] != kCr && last[-1] != kLf) --last;
    return last;
  };
  // The text ends at `mark`: what is left is the line before it.
  const auto cut = [&](const char* mark) {
    CutAtMark(mark);
    stop = mark;
    return last_start();
  };
  enum class Verdict { kOther, kFound, kRunsOn };
  const auto look = [&](const char* at) {
    if (stop - at >= 8) {
      if (!head.Heads(at)) return Verdict::kOther;
    } else {
      // Near the end of the buffer the line's end tells.
      const char* end = FindLineEnd(at, stop);
      if (end == stop) return Verdict::kRunsOn;
      if (std::string_view(at, static_cast<std::size_t>(end - at)).substr(0, head.size()) !=
          head.text()) {
        return Verdict::kOther;
      }
    }
    // The prefix holds neither line end nor end mark.
    const char* end = FindLineOrMark(at + head.size(), stop);
    if (end < stop && *end == kEofMark) {
      CutAtMark(end);
      return Verdict::kRunsOn;  // the text's last line, to its end
    }
    if (end == stop) return Verdict::kRunsOn;  // on into the next block
    const char* next = PastLineEnd(end, stop);
    pos_ = static_cast<std::size_t>(next - buffer_);
    checked_ = std::max(checked_, pos_);
    line = std::string_view(at, std::min(static_cast<std::size_t>(end - at), max));
    found = true;
    return Verdict::kFound;
  };

  // A line that runs on: everything before it has been looked at.
  const auto runs_on = [&](const char* at) {
    if (!mark_ahead_) checked_ = std::max(checked_, static_cast<std::size_t>(at - buffer_));
    return at;
  };
  Verdict verdict = look(start);
  if (verdict != Verdict::kOther) return verdict == Verdict::kFound ? nullptr : runs_on(start);
  const char* at = start + 1;  // the byte before each candidate is readable
  const CandidateFilter filter(head);
  // Whole groups of 64 while their loads stay inside the buffer.
  for (;;) {
    std::uint64_t bits = 0;
    at = filter.Next(at, stop, bits);
    if (bits == 0) break;
    for (; bits != 0; bits &= bits - 1) {
      const char* candidate = at + std::countr_zero(bits);
      if (candidate[-1] == kEofMark) return cut(candidate - 1);
      verdict = look(candidate);
      if (verdict != Verdict::kOther) {
        return verdict == Verdict::kFound ? nullptr : runs_on(candidate);
      }
    }
    at += 64;
  }
  for (; at < stop; ++at) {
    if (at[-1] == kEofMark) return cut(at - 1);
    if (at[-1] != kCr && at[-1] != kLf) continue;
    verdict = look(at);
    if (verdict != Verdict::kOther) return verdict == Verdict::kFound ? nullptr : runs_on(at);
  }
  if (stop[-1] == kEofMark) return cut(stop - 1);
  // None: what follows the last line end may run on into the next block.
  checked_ = end_;
  const char* rest = last_start();
  // A CR last may have its LF in the next block.
  if (rest == stop) PastLineEnd(stop - 1, stop);
  return rest;
}

const char* TextFile::FindPrefix(const LinePrefix& head, std::size_t max, std::string_view& line,
                                 bool& found) {
  // The lines that lie whole in the buffer, their ends too: a line of no
  // interest costs one search and a comparison of a few bytes.
  const char* begin = buffer_ + pos_;
  const char* const stop = buffer_ + end_;
  for (;;) {
    // The end mark is resolved: only line ends stop the search.
    const char* end = FindLineOrMark(begin, stop);
    if (end == stop) return begin;
    const char* next = PastLineEnd(end, stop);
    if (head.Starts(begin, end, stop)) {
      pos_ = static_cast<std::size_t>(next - buffer_);
      line = std::string_view(begin, std::min(static_cast<std::size_t>(end - begin), max));
      found = true;
      return nullptr;
    }
    begin = next;
  }
}

int TextFile::ReadLineWithPrefix(std::string_view prefix, std::string_view& line, bool& found,
                                 std::size_t max) {
  found = false;
  line = {};
  if (int error = DirectionError(IsOpen(), output_, false)) return error;
  const LinePrefix head(prefix);
  for (;;) {
    if (int error = Refill()) return error;
    // The prefix search finds the end mark itself, in the same pass.
    if (!head.Plain()) ResolveMark();
    if (pos_ == end_) return dos::kOk;
    const char* rest = head.Plain() ? FindPlainPrefix(head, max, line, found)
                                    : FindPrefix(head, max, line, found);
    if (found) return dos::kOk;
    // What is left is a line that runs on past the buffer, if anything.
    pos_ = static_cast<std::size_t>(rest - buffer_);
    if (pos_ == end_) continue;
    if (int error = TakeSplitLine(prefix, max, found)) return error;
    if (found) {
      line = std::string_view(split_line_).substr(0, max);
      return dos::kOk;
    }
  }
}

int TextFile::ReadLineView(std::string_view& line, std::size_t max) {
  bool found = false;
  return ReadLineWithPrefix({}, line, found, max);
}

int TextFile::ReadLine(std::string& line, std::size_t max) {
  std::string_view view;
  const int error = ReadLineView(view, max);
  line.assign(view);
  return error;
}

int TextFile::FlushBuffer() {
  if (pos_ == 0) return dos::kOk;
  const std::string_view data(buffer_, pos_);
  pos_ = 0;
  return file_->Write(data);
}

int TextFile::Write(std::string_view text) {
  // Most writes are a piece of a line that fits in the buffer as it stands.
  if (char* room = WriteRoom(text.size())) {
    std::copy_n(text.data(), text.size(), room);
    return dos::kOk;
  }
  if (int error = DirectionError(IsOpen(), output_, true)) return error;
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), transfer_ - pos_);
    std::copy_n(text.data(), n, buffer_ + pos_);
    pos_ += n;
    text.remove_prefix(n);
    if (pos_ == transfer_) {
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
  at_start_ = true;
  cr_pending_ = false;
  hit_end_ = false;
  mark_ahead_ = false;
  checked_ = 0;
}

}  // namespace kelbry
