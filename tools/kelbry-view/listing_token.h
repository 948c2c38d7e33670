// The pieces a listing's bytes fall into, read the same way by the terminal
// view and the page so that both show a file alike: line ends, page-pause
// lines, control sequences and single bytes. A 0x1A byte ends the text.
#ifndef KELBRY_TOOLS_KELBRY_VIEW_LISTING_TOKEN_H_
#define KELBRY_TOOLS_KELBRY_VIEW_LISTING_TOKEN_H_

#include <cstddef>
#include <string_view>

namespace kelbry {

// A whole control sequence ESC [ params intermediates final.
struct ControlSequence {
  std::string_view params;
  std::string_view intermediates;
  char final = 0;
};

enum class TokenKind {
  kByte,       // one byte shown as its glyph, or a lone CR
  kLineEnd,    // CR LF or LF
  kPauseLine,  // 0x10 alone on a line, its line end included
  kSequence,   // ESC [ ... final; a reader that refuses it shows the ESC
               // as a glyph and goes on after the ESC only
};

struct Token {
  TokenKind kind = TokenKind::kByte;
  std::size_t size = 0;  // bytes taken, the whole sequence for kSequence
  char byte = 0;         // for kByte
  ControlSequence sequence;  // for kSequence
};

// Reads a listing token by token.
class ListingReader {
 public:
  explicit ListingReader(std::string_view listing);
  // The next token, or false at the end of the text.
  bool Next(Token& token);
  // Takes `size` bytes of the token last returned.
  void Take(std::size_t size);

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  bool line_start_ = true;
  TokenKind last_ = TokenKind::kByte;
};

// Colour (SGR) sequences with plain numeric parameters.
bool IsColour(const ControlSequence& sequence);
// ESC [ 2 J.
bool IsScreenClear(const ControlSequence& sequence);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_VIEW_LISTING_TOKEN_H_
