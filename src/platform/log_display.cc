#include "platform/log_display.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/cp437.h"

namespace kelbry {

LogDisplay::LogDisplay(std::FILE* out) : out_(out) {}

void LogDisplay::RowLeft(const Console& console, int row) { WriteRow(console, row, true); }

void LogDisplay::RowRunsOn(const Console& console, int row) { WriteRow(console, row, false); }

void LogDisplay::WriteRow(const Console& console, int row, bool line_end) {
  const auto& cells = console.RowCells(row);
  std::size_t used = cells.size();
  // A NUL shows as a blank, so it trails like one; a row the text runs on
  // from keeps its blanks, which stand between words.
  while (line_end && used > 0 && (cells[used - 1].ch == ' ' || cells[used - 1].ch == 0)) --used;
  // Built on the stack, since every line a long listing shows passes here:
  // at most three UTF-8 bytes a glyph, and the line end.
  std::array<char, kScreenColumns * 3 + 1> line;
  std::size_t size = 0;
  for (std::size_t i = 0; i < used; ++i) {
    const std::uint8_t ch = cells[i].ch;
    if (ch >= 0x20 && ch < 0x7F) {
      line[size++] = static_cast<char>(ch);  // printable ASCII is its own glyph
      continue;
    }
    for (char byte : Cp437Glyph(ch)) line[size++] = byte;
  }
  if (line_end) line[size++] = '\n';
  std::fwrite(line.data(), 1, size, out_);
}

void LogDisplay::Sync(const Console&) { std::fflush(out_); }

}  // namespace kelbry
