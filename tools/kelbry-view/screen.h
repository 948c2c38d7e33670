// A listing played on an 80-column ANSI terminal of 25 rows that keeps
// what scrolls off: each screen clear starts a new screen, and a screen's
// rows, old and visible, are handed on in order once nothing can change
// them. Page-pause lines become breaks between a screen's pages. Cursor
// moves stay within the visible 25 rows, as on the caller's terminal.
#ifndef KELBRY_TOOLS_KELBRY_VIEW_SCREEN_H_
#define KELBRY_TOOLS_KELBRY_VIEW_SCREEN_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kelbry-view/sgr.h"

namespace kelbry {

inline constexpr std::size_t kTerminalColumns = 80;
inline constexpr std::size_t kTerminalRows = 25;

struct ScreenCell {
  std::uint8_t glyph = ' ';  // a CP437 byte
  Attr attr;
};
// A row's cells from the first column to the last one written or erased;
// the rest are blanks in the default colours.
using Row = std::span<const ScreenCell>;

// Receives the screens. Calls come in the order BeginScreen, then rows
// with page breaks between them, then EndScreen; a screen holds a row at
// least.
class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  virtual void BeginScreen() = 0;
  virtual void PageBreak() = 0;
  virtual void ShowRow(Row row) = 0;
  virtual void EndScreen() = 0;
};

// Plays the whole listing into `sink`.
void PlayListing(std::string_view listing, ScreenSink& sink);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_VIEW_SCREEN_H_
