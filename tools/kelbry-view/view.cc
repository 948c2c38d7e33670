/*
 * Translates a listing token by token into text for a UTF-8 terminal. Each case must take the
 * bytes it has used, or the loop would meet the same token again. Text gathers in one buffer,
 * written out before a pause hook is called and at the end, so the caller has all that precedes a
 * pause when it waits there.
 */
#include "kelbry-view/view.h"

#include <cstdint>

#include "kelbry-view/listing_token.h"
#include "platform/dos/cp437.h"

namespace kelbry {
namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";

}  // namespace

bool ViewListing(std::string_view listing, bool terminal, const ViewSink& write,
                 const PauseHook& at_pause) {
  std::string out;
  // Never cleared again, even by the listing's own reset, so such a text ends with two resets.
  bool coloured = false;
  auto finish = [&] {
    if (coloured) out += kReset;
    if (!out.empty()) write(out);
  };

  ListingReader reader(listing);
  Token token;
  while (reader.Next(token)) {
    switch (token.kind) {
      case TokenKind::kPauseLine:
        reader.Take(token.size);
        if (!at_pause) continue;
        if (!out.empty()) write(out);
        // Emptied once written, or the next write would deliver the same text twice.
        out.clear();
        if (!at_pause()) {
          finish();
          return false;
        }
        continue;
      case TokenKind::kLineEnd:
        out += '\n';
        reader.Take(token.size);
        continue;
      case TokenKind::kSequence:
        if (IsColour(token.sequence)) {
          out += "\x1b[";
          out += token.sequence.params;
          out += 'm';
          coloured = true;
          reader.Take(token.size);
          continue;
        }
        if (IsScreenClear(token.sequence)) {
          if (terminal) out += kClearAndHome;
          reader.Take(token.size);
          continue;
        }
        // A refused sequence shows its ESC as a glyph; the rest of it
        // then follows as text.
        out += Cp437Glyph(0x1b);
        reader.Take(1);
        continue;
      case TokenKind::kByte:
        // A lone CR is a glyph here: only line ends move to a new line.
        out += Cp437Glyph(static_cast<std::uint8_t>(token.byte));
        reader.Take(1);
        continue;
    }
  }
  finish();
  return true;
}

// The result of ViewListing is dropped: after a quit the text just ends at that pause, with the
// reset if one is due.
std::string Translate(std::string_view listing, bool terminal, const PauseHook& at_pause) {
  std::string text;
  ViewListing(
      listing, terminal, [&text](std::string_view piece) { text += piece; }, at_pause);
  return text;
}

}  // namespace kelbry
