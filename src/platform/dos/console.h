// The 80 x 25 text console: a model of character cells with the current
// window, colour pair and cursor, shown through a Display.
//
// Coordinates count from 1. Cursor positions are relative to the window.
// Writing: a printable byte (every byte but CR, LF and BEL) fills the cell
// under the cursor and moves right, wrapping to the next row after the
// window's last column; moving down from the window's bottom row scrolls
// the window up one row. CR returns to the first column, LF moves one row
// down, BEL beeps and takes no cell.
#ifndef KELBRY_PLATFORM_DOS_CONSOLE_H_
#define KELBRY_PLATFORM_DOS_CONSOLE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/stop_signal.h"

namespace kelbry {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
// Colour value meaning "whatever the console held": the terminal's own.
inline constexpr int kDefaultColor = -1;

// Small cells keep the screen small: a window scrolls by copying them.
struct ColorPair {
  std::int8_t text = kDefaultColor;  // 0-15
  std::int8_t back = kDefaultColor;  // 0-7
  bool operator==(const ColorPair&) const = default;
};

// Four bytes to a cell, so that one is written in a single store and rows
// of them are filled and copied as words.
struct alignas(4) Cell {
  std::uint8_t ch = ' ';
  ColorPair color;
  std::uint8_t spare = 0;  // always 0
  bool operator==(const Cell&) const = default;
};

struct Window {
  int left = 1, top = 1, right = kScreenColumns, bottom = kScreenRows;
};

class Console;

// Thrown by a console operation whose display's output failed, with the
// DOS error; the run ends with a run-time error of that number.
struct ConsoleFailed {
  int error;
};

// Where the model is shown. Every hook is optional.
class Display {
 public:
  virtual ~Display() = default;
  // The cursor has left screen row `row` by a line end or a wrap.
  virtual void RowLeft(const Console& console, int row);
  // The cursor has left row `row` by a wrap in the middle of a text, which
  // goes on in the next row; by default the same as RowLeft.
  virtual void RowRunsOn(const Console& console, int row);
  virtual void Bell();
  // The model changed; a display may show it now or later.
  virtual void Changed(const Console& console);
  // Show everything now: before a pause and at the end of the run.
  virtual void Sync(const Console& console);

  // The DOS error of the first write to the output that failed, until the
  // console takes it to throw ConsoleFailed. A display whose output failed writes
  // nothing more, so the report of the failure cannot fail in turn.
  int TakeError();
  bool HasError() const { return error_ != 0; }
  bool broken() const { return broken_; }

 protected:
  // Called with errno right after a write or flush failed.
  void OutputFailed(int posix_errno);

 private:
  int error_ = 0;
  bool broken_ = false;
};

class Console {
 public:
  // `display` may be null (nothing shown); both must outlive the console.
  Console(Display* display, Clock& clock);

  // Ignored when the rectangle is empty or reaches outside the screen.
  void SetWindow(int left, int top, int right, int bottom);
  void ClearWindow();
  void SetTextColor(int color);
  void SetBackground(int color);
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  // Writes every byte as its glyph, CR, LF and BEL included: for data
  // from outside, which must never drive the console.
  void WriteGlyphs(std::string_view text);
  // Writes one glyph and steps the cursor back onto it, so the next write
  // overwrites it; after a wrap the cursor stays where the wrap put it.
  // It runs once per record of a scan, so the display hears of it only at
  // every 64th change: the cell is there whenever the display looks.
  void WriteInPlace(char glyph);
  // The cell the next WriteInPlace overwrites without moving the cursor,
  // or null when it would wrap.
  Cell* InPlaceCell();
  int CursorColumn() const;
  int CursorRow() const;
  // Ignored outside the window.
  void MoveCursor(int column, int row);
  // Shows the screen, then waits.
  void Pause(int milliseconds);
  // Shows the screen as it stands: at the end of the run, and where the
  // run waits without a pause. A failed output is a run-time error here as
  // at every change.
  void Finish();
  // The display's output has failed: what the console shows reaches nobody.
  bool DisplayBroken() const { return display_ != nullptr && display_->broken(); }

  // Screen coordinates.
  const Cell& At(int column, int row) const;
  // The 80 characters of a screen row.
  std::string RowText(int row) const;
  // The 80 cells of a screen row, for a display that shows every row.
  const std::array<Cell, kScreenColumns>& RowCells(int row) const;
  const Window& window() const { return window_; }
  ColorPair color() const { return color_; }
  // Cursor in screen coordinates.
  int ScreenColumn() const { return window_.left + cursor_column_ - 1; }
  int ScreenRow() const { return window_.top + cursor_row_ - 1; }
  // Bumped on every change of a cell; displays compare it.
  std::uint64_t generation() const { return generation_; }
  // Row has been written or cleared since the start (so a display knows
  // which rows the program owns).
  bool Touched(int column, int row) const;
  // The same for the 80 cells of a screen row.
  const std::array<bool, kScreenColumns>& TouchedRow(int row) const {
    return touched_.at(static_cast<std::size_t>(row - 1));
  }

 private:
  friend class InPlaceRun;
  // Counts `changes` more frames written in place and tells the display,
  // whose turn it is: the count has reached a multiple of
  // kChangesPerInPlaceNotice.
  void CountInPlace(std::uint64_t changes);

  // WriteText without telling the display.
  void PutText(std::string_view text);
  // `runs_on`: the row is left by a wrap and the text goes on past it.
  void LineFeed(bool runs_on = false);
  void PutChar(std::uint8_t ch, bool runs_on = false);
  // Every change is a point where a failed output or a stop signal ends
  // the run.
  void Changed() {
    ++generation_;
    if (display_ != nullptr) {
      display_->Changed(*this);
      if (display_->HasError()) [[unlikely]] DisplayFailed();
    }
    CheckStopSignal();
  }
  [[noreturn]] void DisplayFailed();
  static constexpr std::uint64_t kChangesPerInPlaceNotice = 64;

  Display* display_;
  Clock& clock_;
  using CellRow = std::array<Cell, kScreenColumns>;
  // Screen row (from 0) to the row of cells_ that holds it: a window as
  // wide as the screen scrolls by turning this round, not by copying rows.
  static constexpr std::array<std::uint8_t, kScreenRows> StraightRows() {
    std::array<std::uint8_t, kScreenRows> rows{};
    for (std::size_t row = 0; row < rows.size(); ++row) rows[row] = static_cast<std::uint8_t>(row);
    return rows;
  }
  CellRow& CellsOf(std::size_t screen_row) { return cells_[row_of_[screen_row]]; }
  const CellRow& CellsOf(std::size_t screen_row) const { return cells_[row_of_[screen_row]]; }
  // Where InPlaceCell is, as the screen row and column (from 0) that
  // CellsOf and touched_ take; false when a write in place would wrap.
  bool InPlaceSpot(std::size_t& row, std::size_t& column) const {
    if (cursor_column_ >= window_.right - window_.left + 1) return false;
    row = static_cast<std::size_t>(ScreenRow() - 1);
    column = static_cast<std::size_t>(window_.left + cursor_column_ - 2);
    return true;
  }

  std::array<CellRow, kScreenRows> cells_{};
  std::array<std::uint8_t, kScreenRows> row_of_ = StraightRows();
  std::array<std::array<bool, kScreenColumns>, kScreenRows> touched_{};
  std::array<bool, kScreenRows> whole_row_touched_{};  // set by a full-width scroll
  Window window_;
  ColorPair color_;
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  std::uint64_t generation_ = 0;
};

// Inline, with the common case first: a scan calls it once per record.
inline void Console::WriteInPlace(char glyph) {
  std::size_t row = 0;
  std::size_t at = 0;
  if (InPlaceSpot(row, at)) {
    // The cursor stays put: only the cell changes.
    CellsOf(row)[at] = Cell{static_cast<std::uint8_t>(glyph), color_};
    touched_[row][at] = true;
    if (++generation_ % kChangesPerInPlaceNotice == 0) CountInPlace(0);
    CheckStopSignal();
  } else {
    PutChar(static_cast<std::uint8_t>(glyph));  // wraps; the cursor stays there
    Changed();
  }
}

inline Cell* Console::InPlaceCell() {
  std::size_t row = 0;
  std::size_t at = 0;
  return InPlaceSpot(row, at) ? &CellsOf(row)[at] : nullptr;
}

// Frames written in place one after another by a caller that changes the
// console in no other way meanwhile: the scan, a frame for every record.
// Each frame lands in the cell as WriteInPlace would put it, and the
// display hears of them at the same counts, but the cell is found once
// and the count kept here until the display is due: a frame then costs a
// store. Settle (and the end of the run) brings the console's count up to
// date.
class InPlaceRun {
 public:
  explicit InPlaceRun(Console& console) : console_(console) {}
  InPlaceRun(const InPlaceRun&) = delete;
  InPlaceRun& operator=(const InPlaceRun&) = delete;
  ~InPlaceRun() { Settle(); }

  void Write(char glyph) {
    if (cell_ == nullptr) {
      // The first frame, or one in the last column, which wraps: the
      // console's own way. A frame in place leaves its colour and mark in
      // the cell, so later ones need only change the glyph.
      Cell* const in_place = console_.InPlaceCell();
      console_.WriteInPlace(glyph);
      cell_ = in_place;
      const std::uint64_t due = Console::kChangesPerInPlaceNotice;
      until_notice_ = due - console_.generation_ % due;
      return;
    }
    cell_->ch = static_cast<std::uint8_t>(glyph);
    ++pending_;
    if (--until_notice_ == 0) {
      console_.CountInPlace(pending_);
      pending_ = 0;
      until_notice_ = Console::kChangesPerInPlaceNotice;
    }
    CheckStopSignal();
  }
  void Settle() {
    console_.generation_ += pending_;
    pending_ = 0;
  }

 private:
  Console& console_;
  Cell* cell_ = nullptr;
  std::uint64_t pending_ = 0;       // frames the console has not counted yet
  std::uint64_t until_notice_ = 0;  // frames until the display is due
};

inline void Console::CountInPlace(std::uint64_t changes) {
  generation_ += changes;
  if (display_ != nullptr) {
    display_->Changed(*this);
    if (display_->HasError()) [[unlikely]] DisplayFailed();
  }
}

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_DOS_CONSOLE_H_
