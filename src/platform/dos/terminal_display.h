// Shows the console on a terminal with ECMA-48 sequences: rows 1-25 and
// columns 1-80 at absolute positions, 16 text and 8 background colours,
// every cell as its CP437 glyph in UTF-8. Only changed cells are redrawn,
// at most every few tens of milliseconds while output streams, and always
// on Sync. BEL rings the terminal's bell.
#ifndef KELBRY_PLATFORM_DOS_TERMINAL_DISPLAY_H_
#define KELBRY_PLATFORM_DOS_TERMINAL_DISPLAY_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/dos/console.h"

namespace kelbry {

class TerminalDisplay final : public Display {
 public:
  // Writes to `out` (not owned).
  explicit TerminalDisplay(std::FILE* out);
  void Bell() override;
  void Changed(const Console& console) override;
  void Sync(const Console& console) override;
  // Leaves the screen as it stands: colours reset, the terminal's cursor on
  // the console's.
  void End(const Console& console);

  // The sequences that bring the terminal from what it showed to `console`;
  // exposed for tests.
  std::string Repaint(const Console& console);

 private:
  // Repaint into `out`, which keeps its memory.
  void RepaintInto(const Console& console, std::string& out);
  void Put(std::string_view bytes);

  std::FILE* out_;
  std::string paint_;  // the sequences of the last paint
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> shown_{};
  std::array<std::array<bool, kScreenColumns>, kScreenRows> known_{};
  int bells_pending_ = 0;  // each BEL rings once, after the text before it
  std::chrono::steady_clock::time_point last_paint_{};
  std::uint64_t clock_checked_at_ = 0;  // console generation of the last look at the clock
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_DOS_TERMINAL_DISPLAY_H_
