#include "kelbry-view/listing_token.h"

#include <optional>

namespace kelbry {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kPauseCode = '\x10';
constexpr char kEndOfText = '\x1a';

bool InRange(char c, int low, int high) {
  const int value = static_cast<unsigned char>(c);
  return value >= low && value <= high;
}

// The control sequence whose ESC is at `at` and its size, if the bytes
// there form one.
std::optional<std::size_t> ParseControlSequence(std::string_view text, std::size_t at,
                                                ControlSequence& sequence) {
  if (at + 1 >= text.size() || text[at + 1] != '[') return std::nullopt;
  std::size_t i = at + 2;
  const std::size_t params_start = i;
  while (i < text.size() && InRange(text[i], 0x30, 0x3F)) ++i;
  const std::size_t intermediates_start = i;
  while (i < text.size() && InRange(text[i], 0x20, 0x2F)) ++i;
  if (i >= text.size() || !InRange(text[i], 0x40, 0x7E)) return std::nullopt;
  sequence = {text.substr(params_start, intermediates_start - params_start),
              text.substr(intermediates_start, i - intermediates_start), text[i]};
  return i + 1 - at;
}

// The size of a page-pause line at `at`: 0x10 alone, ended by CR LF, LF or
// the end of the text.
std::optional<std::size_t> PauseLineSize(std::string_view text, std::size_t at) {
  if (text[at] != kPauseCode) return std::nullopt;
  const std::string_view rest = text.substr(at + 1);
  if (rest.empty()) return 1;
  if (rest.starts_with('\n')) return 2;
  if (rest.starts_with("\r\n")) return 3;
  return std::nullopt;
}

}  // namespace

ListingReader::ListingReader(std::string_view listing)
    : text_(listing.substr(0, listing.find(kEndOfText))) {}

bool ListingReader::Next(Token& token) {
  if (at_ >= text_.size()) return false;
  const char c = text_[at_];
  token = Token{};
  last_ = TokenKind::kByte;
  if (line_start_) {
    if (const auto size = PauseLineSize(text_, at_)) {
      token.kind = last_ = TokenKind::kPauseLine;
      token.size = *size;
      return true;
    }
  }
  if (c == '\n' || (c == '\r' && text_.substr(at_ + 1).starts_with('\n'))) {
    token.kind = last_ = TokenKind::kLineEnd;
    token.size = c == '\r' ? 2 : 1;
    return true;
  }
  if (c == kEsc) {
    if (const auto size = ParseControlSequence(text_, at_, token.sequence)) {
      token.kind = last_ = TokenKind::kSequence;
      token.size = *size;
      return true;
    }
  }
  token.kind = TokenKind::kByte;
  token.size = 1;
  token.byte = c;
  return true;
}

void ListingReader::Take(std::size_t size) {
  at_ += size;
  // Only a line end, or a pause line (which holds one), starts a line.
  line_start_ = last_ == TokenKind::kLineEnd || last_ == TokenKind::kPauseLine;
}

// Only plain numeric colour sequences pass; private and extended forms
// (markers, colons) are none the listings use.
bool IsColour(const ControlSequence& sequence) {
  if (sequence.final != 'm' || !sequence.intermediates.empty()) return false;
  for (const char c : sequence.params) {
    if (c != ';' && !InRange(c, '0', '9')) return false;
  }
  return true;
}

bool IsScreenClear(const ControlSequence& sequence) {
  return sequence.final == 'J' && sequence.intermediates.empty() && sequence.params == "2";
}

}  // namespace kelbry
