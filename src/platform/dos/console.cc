#include "platform/dos/console.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/dos/dos_error.h"

namespace kelbry {

void Display::RowLeft(const Console&, int) {}
void Display::RowRunsOn(const Console& console, int row) { RowLeft(console, row); }
void Display::Bell() {}
void Display::Changed(const Console&) {}
void Display::Sync(const Console&) {}

int Display::TakeError() {
  const int error = error_;
  error_ = 0;
  return error;
}

void Display::OutputFailed(int posix_errno) {
  if (broken_) return;
  broken_ = true;
  // Cut short after a stop signal: no failure of the output, the run ends
  // by that signal, writing no more to an output that holds it up.
  if (posix_errno == EINTR && StopSignal() != 0) return;
  error_ = dos::FromErrno(posix_errno, dos::IoOp::kWrite);
  if (error_ == 0) error_ = dos::kWriteFault;
}

namespace {

std::size_t Index(int coordinate) {
  return static_cast<std::size_t>(coordinate - 1);
}

// Cells are written as the words they are (copied, since a cell is an
// object of its own), a row's worth in one loop that the compiler turns
// into vector stores: every line a listing shows and every scroll passes
// here.
static_assert(sizeof(Cell) == sizeof(std::uint32_t));

void FillCells(Cell* cells, std::size_t count, Cell value) {
  const auto word = std::bit_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < count; ++i) std::memcpy(static_cast<void*>(cells + i), &word, 4);
}

void PutGlyphs(Cell* cells, std::string_view text, ColorPair color) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto colour = std::bit_cast<std::uint32_t>(Cell{0, color});
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::uint32_t word = colour | static_cast<std::uint8_t>(text[i]);
      std::memcpy(static_cast<void*>(cells + i), &word, sizeof word);
    }
  } else {
    for (std::size_t i = 0; i < text.size(); ++i) {
      cells[i] = Cell{static_cast<std::uint8_t>(text[i]), color};
    }
  }
}

// Whether a character that takes a cell follows in `rest` before a line
// end: then a wrap before it breaks the text, not the line.
bool RunsOn(std::string_view rest) {
  for (char c : rest) {
    if (c == '\r' || c == '\n') return false;
    if (c != '\a') return true;
  }
  return false;
}

}  // namespace

Console::Console(Display* display, Clock& clock)
    : display_(display), clock_(clock) {}

void Console::SetWindow(int left, int top, int right, int bottom) {
  if (left > right || top > bottom) return;
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows) {
    return;
  }
  window_ = {left, top, right, bottom};
  cursor_column_ = 1;
  cursor_row_ = 1;
  Changed();
}

void Console::ClearWindow() {
  // A row's stretch at a time: the listing clears its window every day.
  const std::size_t left = Index(window_.left);
  const auto width = static_cast<std::size_t>(window_.right - window_.left + 1);
  for (int row = window_.top; row <= window_.bottom; ++row) {
    FillCells(CellsOf(Index(row)).data() + left, width, Cell{' ', color_});
    std::fill_n(touched_[Index(row)].begin() + static_cast<std::ptrdiff_t>(left), width, true);
  }
  cursor_column_ = 1;
  cursor_row_ = 1;
  Changed();
}

void Console::SetTextColor(int color) { color_.text = static_cast<std::int8_t>(color & 15); }

void Console::SetBackground(int color) { color_.back = static_cast<std::int8_t>(color & 7); }

void Console::WriteText(std::string_view text) {
  if (text.empty()) return;
  PutText(text);
  Changed();
}

void Console::PutText(std::string_view text) {
  const int width = window_.right - window_.left + 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\r':
        cursor_column_ = 1;
        break;
      case '\n':
        LineFeed();
        break;
      case '\a':
        if (display_ != nullptr) display_->Bell();
        break;
      default:
        PutChar(static_cast<std::uint8_t>(c),
                cursor_column_ == width && RunsOn(text.substr(i + 1)));
        break;
    }
  }
}

void Console::WriteGlyphs(std::string_view text) {
  if (text.empty()) return;
  // A row's worth at a time: every listed user's line comes this way.
  const int width = window_.right - window_.left + 1;
  while (!text.empty()) {
    const int column = cursor_column_;
    const auto room = static_cast<std::size_t>(width - column + 1);
    const std::size_t run = std::min(room, text.size());
    const std::size_t row = Index(ScreenRow());
    const std::size_t first = Index(window_.left + column - 1);
    const ColorPair color = color_;
    Cell* cells = CellsOf(row).data() + first;
    PutGlyphs(cells, text.substr(0, run), color);
    std::fill_n(touched_[row].begin() + first, run, true);
    text.remove_prefix(run);
    if (run < room) {
      cursor_column_ = column + static_cast<int>(run);
    } else {
      cursor_column_ = 1;
      LineFeed(!text.empty());
    }
  }
  Changed();
}

void Console::WriteLine(std::string_view text) {
  // As WriteText of the text and CR LF, which the text's last character
  // never runs on into.
  PutText(text);
  cursor_column_ = 1;
  LineFeed();
  Changed();
}

int Console::CursorColumn() const { return cursor_column_; }

int Console::CursorRow() const { return cursor_row_; }

void Console::MoveCursor(int column, int row) {
  if (column < 1 || column > window_.right - window_.left + 1) return;
  if (row < 1 || row > window_.bottom - window_.top + 1) return;
  cursor_column_ = column;
  cursor_row_ = row;
  Changed();
}

void Console::Pause(int milliseconds) {
  if (display_ != nullptr) {
    display_->Sync(*this);
    if (display_->HasError()) DisplayFailed();
  }
  clock_.Sleep(std::chrono::milliseconds(milliseconds));
  CheckStopSignal();
}

void Console::Finish() {
  if (display_ != nullptr) {
    display_->Sync(*this);
    if (display_->HasError()) DisplayFailed();
  }
}

const Cell& Console::At(int column, int row) const {
  return RowCells(row).at(Index(column));
}

std::string Console::RowText(int row) const {
  const auto& cells = RowCells(row);
  std::string text(cells.size(), ' ');
  for (std::size_t i = 0; i < cells.size(); ++i) text[i] = static_cast<char>(cells[i].ch);
  return text;
}

const std::array<Cell, kScreenColumns>& Console::RowCells(int row) const {
  return cells_[row_of_.at(Index(row))];
}

void Console::DisplayFailed() { throw ConsoleFailed{display_->TakeError()}; }

bool Console::Touched(int column, int row) const {
  return touched_.at(Index(row)).at(Index(column));
}

void Console::LineFeed(bool runs_on) {
  // The display sees the row before a scroll moves it away.
  if (display_ != nullptr) {
    if (runs_on) {
      display_->RowRunsOn(*this, ScreenRow());
    } else {
      display_->RowLeft(*this, ScreenRow());
    }
  }
  if (cursor_row_ < window_.bottom - window_.top + 1) {
    ++cursor_row_;
    return;
  }
  // Row by row, or by turning the rows round when the window spans the
  // screen's width: a long listing scrolls once per line it shows.
  const std::size_t left = Index(window_.left);
  const auto width = static_cast<std::size_t>(window_.right - window_.left + 1);
  if (width == kScreenColumns) {
    // The top row's cells go to the bottom; the rows between move up one.
    std::uint8_t* const top = row_of_.data() + Index(window_.top);
    const std::uint8_t leaving = *top;
    const auto moving = static_cast<std::size_t>(window_.bottom - window_.top);
    std::memmove(top, top + 1, moving);
    top[moving] = leaving;
  } else {
    for (int row = window_.top; row < window_.bottom; ++row) {
      const auto& below = CellsOf(Index(row + 1));
      std::copy_n(below.begin() + left, width, CellsOf(Index(row)).begin() + left);
    }
  }
  FillCells(CellsOf(Index(window_.bottom)).data() + left, width, Cell{' ', color_});
  // Once scrolled, the whole window is the program's to show.
  if (width == kScreenColumns) {
    for (auto row = Index(window_.top); row < static_cast<std::size_t>(window_.bottom); ++row) {
      if (whole_row_touched_[row]) continue;  // once whole, a row stays so
      touched_[row].fill(true);
      whole_row_touched_[row] = true;
    }
  } else {
    for (int row = window_.top; row <= window_.bottom; ++row) {
      std::fill_n(touched_[Index(row)].begin() + left, width, true);
    }
  }
}

void Console::PutChar(std::uint8_t ch, bool runs_on) {
  // Everything read before the cell is stored: a byte store may alias any
  // member, and this runs for every character shown.
  const int column = cursor_column_;
  const int width = window_.right - window_.left + 1;
  const std::size_t screen_row = Index(ScreenRow());
  const std::size_t screen_column = Index(window_.left + column - 1);
  CellsOf(screen_row)[screen_column] = Cell{ch, color_};
  touched_[screen_row][screen_column] = true;
  if (column < width) {
    cursor_column_ = column + 1;
    return;
  }
  cursor_column_ = 1;
  LineFeed(runs_on);
}

}  // namespace kelbry
