/*
 * Keeps a screen of coloured cells in memory and writes into a window of it, at a cursor counted
 * from 1 at the window's top left corner. Text passes through PutChar and LineFeed, which fill
 * cells, mark them touched, wrap and scroll. Changed() then runs once per write rather than once
 * per character. The display may be null, and the cells are kept just the same.
 */
#include "platform/console.h"

#include <cstddef>

namespace kelbry {

void Display::RowLeft(const Console&, int) {}
void Display::Bell() {}
void Display::Changed(const Console&) {}
void Display::Sync(const Console&) {}

namespace {

// Coordinates count from 1 and the arrays from 0, so column 80 is index 79. A 0 would wrap to a
// huge index.
std::size_t Index(int coordinate) {
  return static_cast<std::size_t>(coordinate - 1);
}

}  // namespace

Console::Console(Display* display, Clock& clock)
    : display_(display), clock_(clock) {}

void Console::SetWindow(int left, int top, int right, int bottom) {
  if (left > right || top > bottom) return;
  // A refused window leaves the old one and its cursor in place. PutChar indexes without checks
  // and relies on these bounds.
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows) {
    return;
  }
  window_ = {left, top, right, bottom};
  cursor_column_ = 1;
  cursor_row_ = 1;
  Changed();
}

void Console::ClearWindow() {
  for (int row = window_.top; row <= window_.bottom; ++row) {
    for (int column = window_.left; column <= window_.right; ++column) {
      cells_[Index(row)][Index(column)] = Cell{' ', color_};
      touched_[Index(row)][Index(column)] = true;
    }
  }
  cursor_column_ = 1;
  cursor_row_ = 1;
  Changed();
}

void Console::SetTextColor(int color) { color_.text = color & 15; }

// Keeps the low three bits, so 12 becomes 4. Cells already written keep their colours.
void Console::SetBackground(int color) { color_.back = color & 7; }

void Console::WriteText(std::string_view text) {
  if (text.empty()) return;
  for (char c : text) {
    switch (c) {
      case '\r':
        cursor_column_ = 1;
        break;
      // Moves down but keeps the column, which is why WriteLine sends "\r\n".
      case '\n':
        LineFeed();
        break;
      case '\a':
        if (display_ != nullptr) display_->Bell();
        break;
      default:
        PutChar(static_cast<std::uint8_t>(c));
        break;
    }
  }
  Changed();
}

void Console::WriteGlyphs(std::string_view text) {
  if (text.empty()) return;
  // Control codes fill cells here: a '\r' is stored as character 13 and the cursor moves on.
  for (char c : text) PutChar(static_cast<std::uint8_t>(c));
  Changed();
}

void Console::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteText(line);
}

int Console::CursorColumn() const { return cursor_column_; }

int Console::CursorRow() const { return cursor_row_; }

void Console::MoveCursor(int column, int row) {
  // A window from column 11 to 70 is 60 wide, so column 61 is ignored.
  if (column < 1 || column > window_.right - window_.left + 1) return;
  if (row < 1 || row > window_.bottom - window_.top + 1) return;
  cursor_column_ = column;
  cursor_row_ = row;
  Changed();
}

void Console::Pause(int milliseconds) {
  if (display_ != nullptr) display_->Sync(*this);
  clock_.Sleep(std::chrono::milliseconds(milliseconds));
}

void Console::Finish() {
  if (display_ != nullptr) display_->Sync(*this);
}

const Cell& Console::At(int column, int row) const {
  return cells_.at(Index(row)).at(Index(column));
}

std::string Console::RowText(int row) const {
  std::string text;
  text.reserve(kScreenColumns);
  for (const Cell& cell : cells_.at(Index(row))) {
    text += static_cast<char>(cell.ch);
  }
  return text;
}

bool Console::Touched(int column, int row) const {
  return touched_.at(Index(row)).at(Index(column));
}

void Console::LineFeed() {
  // The display sees the row before a scroll moves it away.
  if (display_ != nullptr) display_->RowLeft(*this, ScreenRow());
  if (cursor_row_ < window_.bottom - window_.top + 1) {
    ++cursor_row_;
    return;
  }
  // Going from the top down, each row is copied up before it is overwritten. The cursor stays on
  // the bottom row.
  for (int row = window_.top; row <= window_.bottom; ++row) {
    for (int column = window_.left; column <= window_.right; ++column) {
      Cell& cell = cells_[Index(row)][Index(column)];
      cell = row < window_.bottom ? cells_[Index(row + 1)][Index(column)]
                                  : Cell{' ', color_};
      // Once scrolled, the whole window is the program's to show.
      touched_[Index(row)][Index(column)] = true;
    }
  }
}

void Console::PutChar(std::uint8_t ch) {
  cells_[Index(ScreenRow())][Index(ScreenColumn())] = Cell{ch, color_};
  touched_[Index(ScreenRow())][Index(ScreenColumn())] = true;
  if (cursor_column_ < window_.right - window_.left + 1) {
    ++cursor_column_;
    return;
  }
  // Wraps at once, so filling the bottom right cell already scrolls the window.
  cursor_column_ = 1;
  LineFeed();
}

void Console::Changed() {
  ++generation_;
  if (display_ != nullptr) display_->Changed(*this);
}

}  // namespace kelbry
