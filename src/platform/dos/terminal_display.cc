#include "platform/dos/terminal_display.h"

#include <time.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/dos/cp437.h"

namespace kelbry {
namespace {

// While output streams, paint at most this often.
constexpr auto kPaintInterval = std::chrono::milliseconds(30);
constexpr std::uint64_t kChangesPerClockCheck = 64;

constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kResetColors[] = "\x1b[0m";

// PC colour numbers 0-7 in ANSI order.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A number of one to three digits.
void AppendNumber(std::string& out, int value) {
  if (value >= 100) out += static_cast<char>('0' + value / 100);
  if (value >= 10) out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// ESC [ first ; second, then `final`.
void AppendSequence(std::string& out, int first, int second, char final) {
  out += "\x1b[";
  AppendNumber(out, first);
  out += ';';
  AppendNumber(out, second);
  out += final;
}

void AppendMoveTo(std::string& out, int column, int row) { AppendSequence(out, row, column, 'H'); }

void AppendSetColors(std::string& out, ColorPair color) {
  int text = 39;
  if (color.text >= 8) {
    text = 90 + kAnsiColor[color.text & 7];
  } else if (color.text >= 0) {
    text = 30 + kAnsiColor[color.text];
  }
  int back = color.back >= 0 ? 40 + kAnsiColor[color.back & 7] : 49;
  AppendSequence(out, text, back, 'm');
}

std::size_t Index(int coordinate) {
  return static_cast<std::size_t>(coordinate - 1);
}

// The paint throttle asks the time on every change of the console, once or
// twice per record of a long scan. The coarse clock costs a fraction of the
// precise one, and its few milliseconds of resolution are plenty for it.
std::chrono::steady_clock::time_point PaintClock() {
#ifndef CLOCK_MONOTONIC_COARSE
  return std::chrono::steady_clock::now();
#else
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                               std::chrono::nanoseconds(now.tv_nsec));
#endif
}

}  // namespace

TerminalDisplay::TerminalDisplay(std::FILE* out) : out_(out) {}

void TerminalDisplay::Bell() { ++bells_pending_; }

void TerminalDisplay::Changed(const Console& console) {
  // A scan changes the console a million times a second; the clock is
  // asked every few dozen changes only. What waits is shown by a later change
  // or at the next Sync, which every pause makes.
  if (console.generation() - clock_checked_at_ < kChangesPerClockCheck) return;
  clock_checked_at_ = console.generation();
  if (PaintClock() - last_paint_ < kPaintInterval) return;
  Sync(console);
}

void TerminalDisplay::Sync(const Console& console) {
  if (broken()) return;
  // One buffer for every paint: a year's listing pauses 365 times.
  RepaintInto(console, paint_);
  // The bell follows the text that was written before it.
  paint_.append(static_cast<std::size_t>(bells_pending_), '\a');
  bells_pending_ = 0;
  Put(paint_);
  last_paint_ = PaintClock();
}

void TerminalDisplay::End(const Console& console) {
  Sync(console);
  if (broken()) return;
  std::string out = kResetColors;
  AppendMoveTo(out, console.ScreenColumn(), console.ScreenRow());
  out += kShowCursor;
  Put(out);
}

void TerminalDisplay::Put(std::string_view bytes) {
  // Unbuffered, a failed fwrite may still claim the whole count.
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size() ||
      std::fflush(out_) != 0 || std::ferror(out_)) {
    OutputFailed(errno);
  }
}

std::string TerminalDisplay::Repaint(const Console& console) {
  std::string out;
  RepaintInto(console, out);
  return out;
}

void TerminalDisplay::RepaintInto(const Console& console, std::string& out) {
  out.clear();
  // Where the terminal's cursor stands after the last glyph; column 0
  // means unknown (a glyph in the last column leaves a pending wrap).
  int at_column = 0;
  int at_row = 0;
  // Each paint ends with the colours reset.
  ColorPair colors;
  for (int row = 1; row <= kScreenRows; ++row) {
    const auto& cells = console.RowCells(row);
    const auto& touched = console.TouchedRow(row);
    auto& shown = shown_[Index(row)];
    auto& known = known_[Index(row)];
    // Every pause paints: most rows have nothing new, found without a
    // branch per cell. Cells never written belong to whatever the
    // terminal showed before.
    unsigned changed = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Cells compare as the words they are.
      const bool same = std::bit_cast<std::uint32_t>(shown[i]) == std::bit_cast<std::uint32_t>(cells[i]);
      changed |= static_cast<unsigned>(touched[i]) & ~static_cast<unsigned>(known[i] & same);
    }
    if (!changed) continue;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::size_t i = Index(column);
      const Cell& cell = cells[i];
      if (!touched[i] || (known[i] && shown[i] == cell)) continue;
      if (out.empty()) out = kHideCursor;
      if (column != at_column || row != at_row) AppendMoveTo(out, column, row);
      if (cell.color != colors) AppendSetColors(out, cell.color);
      if (IsOwnGlyph(cell.ch)) {
        out += static_cast<char>(cell.ch);
      } else {
        out += Cp437Glyph(cell.ch);
      }
      colors = cell.color;
      at_column = column < kScreenColumns ? column + 1 : 0;
      at_row = row;
      shown[i] = cell;
      known[i] = true;
    }
  }
  if (colors != ColorPair{}) out += kResetColors;
  AppendMoveTo(out, console.ScreenColumn(), console.ScreenRow());
  out += kShowCursor;
}

}  // namespace kelbry
