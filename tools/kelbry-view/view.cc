#include "kelbry-view/view.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/dos/cp437.h"

namespace kelbry {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kPauseCode = '\x10';
constexpr char kEndOfText = '\x1a';
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";

// A whole control sequence ESC [ params intermediates final.
struct ControlSequence {
  std::string_view params;
  std::string_view intermediates;
  char final = 0;
  std::size_t size = 0;  // from the ESC to the final byte, both included
};

bool InRange(char c, int low, int high) {
  const int value = static_cast<unsigned char>(c);
  return value >= low && value <= high;
}

// The control sequence whose ESC is at `at`, if the bytes there form one.
std::optional<ControlSequence> ParseControlSequence(std::string_view text,
                                                    std::size_t at) {
  if (at + 1 >= text.size() || text[at + 1] != '[') return std::nullopt;
  std::size_t i = at + 2;
  const std::size_t params_start = i;
  while (i < text.size() && InRange(text[i], 0x30, 0x3F)) ++i;
  const std::size_t intermediates_start = i;
  while (i < text.size() && InRange(text[i], 0x20, 0x2F)) ++i;
  if (i >= text.size() || !InRange(text[i], 0x40, 0x7E)) return std::nullopt;
  return ControlSequence{
      text.substr(params_start, intermediates_start - params_start),
      text.substr(intermediates_start, i - intermediates_start), text[i],
      i + 1 - at};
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
  return sequence.final == 'J' && sequence.intermediates.empty() &&
         sequence.params == "2";
}

// Where the line after a page-pause line starts, if the line starting at
// `at` is one: 0x10 alone, ended by CR LF, LF or the end of the text.
std::optional<std::size_t> PauseLineEnd(std::string_view text,
                                        std::size_t at) {
  if (text[at] != kPauseCode) return std::nullopt;
  const std::string_view rest = text.substr(at + 1);
  if (rest.empty()) return at + 1;
  if (rest.starts_with('\n')) return at + 2;
  if (rest.starts_with("\r\n")) return at + 3;
  return std::nullopt;
}

}  // namespace

bool ViewListing(std::string_view listing, bool terminal, const ViewSink& write,
                 const PauseHook& at_pause) {
  listing = listing.substr(0, listing.find(kEndOfText));
  std::string out;
  bool coloured = false;
  bool line_start = true;
  auto finish = [&] {
    if (coloured) out += kReset;
    if (!out.empty()) write(out);
  };

  std::size_t i = 0;
  while (i < listing.size()) {
    const char c = listing[i];
    if (line_start) {
      if (const auto next = PauseLineEnd(listing, i)) {
        i = *next;
        if (!at_pause) continue;
        if (!out.empty()) write(out);
        out.clear();
        if (!at_pause()) {
          finish();
          return false;
        }
        continue;
      }
    }
    line_start = false;
    if (c == '\n' || (c == '\r' && listing.substr(i + 1).starts_with('\n'))) {
      out += '\n';
      i += c == '\r' ? 2 : 1;
      line_start = true;
      continue;
    }
    if (c == kEsc) {
      if (const auto sequence = ParseControlSequence(listing, i)) {
        if (IsColour(*sequence)) {
          out += listing.substr(i, sequence->size);
          coloured = true;
          i += sequence->size;
          continue;
        }
        if (IsScreenClear(*sequence)) {
          if (terminal) out += kClearAndHome;
          i += sequence->size;
          continue;
        }
      }
    }
    // Any other byte, a lone CR and the ESC of a refused sequence
    // included, is shown as its glyph; the rest of a refused sequence
    // then follows as text.
    out += Cp437Glyph(static_cast<std::uint8_t>(c));
    ++i;
  }
  finish();
  return true;
}

std::string Translate(std::string_view listing, bool terminal,
                      const PauseHook& at_pause) {
  std::string text;
  ViewListing(
      listing, terminal, [&text](std::string_view piece) { text += piece; },
      at_pause);
  return text;
}

}  // namespace kelbry
