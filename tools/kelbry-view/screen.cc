#include "kelbry-view/screen.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "kelbry-view/listing_token.h"

namespace kelbry {
namespace {

constexpr std::uint8_t kEscByte = 0x1b;

// A count or position of a cursor sequence: one number, or none for 1;
// 0 counts as 1 too.
std::optional<std::size_t> OneNumber(std::string_view params) {
  std::size_t value = 0;
  for (const char c : params) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(c - '0'), 100000);
  }
  return std::max<std::size_t>(value, 1);
}

class Player {
 public:
  explicit Player(ScreenSink& sink) : sink_(sink) {}

  void Play(std::string_view listing) {
    ListingReader reader(listing);
    Token token;
    while (reader.Next(token)) {
      switch (token.kind) {
        case TokenKind::kPauseLine:
          Pause();
          reader.Take(token.size);
          break;
        case TokenKind::kLineEnd:
          col_ = 0;
          LineFeed();
          reader.Take(token.size);
          break;
        case TokenKind::kSequence:
          if (Sequence(token.sequence)) {
            reader.Take(token.size);
          } else {
            // Refused, as the terminal view refuses it: the ESC shows as
            // a glyph and the rest follows as text.
            Put(kEscByte);
            reader.Take(1);
          }
          break;
        case TokenKind::kByte:
          if (token.byte == '\r') {
            col_ = 0;
          } else {
            Put(static_cast<std::uint8_t>(token.byte));
          }
          reader.Take(1);
          break;
      }
    }
    EndScreen();
  }

 private:
  // Carries out a sequence the page knows; false for any other.
  bool Sequence(const ControlSequence& sequence) {
    if (IsColour(sequence)) {
      ApplySgr(sequence.params, attr_);
      return true;
    }
    if (IsScreenClear(sequence)) {
      EndScreen();
      return true;
    }
    const std::optional<std::size_t> n =
        sequence.intermediates.empty() ? OneNumber(sequence.params) : std::nullopt;
    switch (n ? sequence.final : '\0') {
      case 'A':
        row_ = std::max(row_ - std::min(*n, row_), top_);
        return true;
      case 'B':
        row_ = std::min(row_ + *n, top_ + kTerminalRows - 1);
        return true;
      case 'C':
        col_ = std::min(col_ + *n, kTerminalColumns - 1);
        return true;
      case 'D':
        // Just past the last column counts from the last column.
        col_ = std::min(col_, kTerminalColumns - 1);
        col_ -= std::min(*n, col_);
        return true;
      case 'K':
        if (sequence.params.empty() || sequence.params == "0") {
          Line& line = At(row_);
          for (std::size_t c = col_; c < kTerminalColumns; ++c) line.cells[c] = ScreenCell{' ', attr_};
          line.width = kTerminalColumns;
          Used(row_);
          return true;
        }
        return false;
      default:
        break;
    }
    if ((sequence.final == 'H' || sequence.final == 'f') && sequence.intermediates.empty()) {
      const std::string_view params = sequence.params;
      const std::size_t semicolon = params.find(';');
      const auto line = OneNumber(params.substr(0, semicolon));
      const auto column = semicolon == std::string_view::npos
                              ? std::optional<std::size_t>(1)
                              : OneNumber(params.substr(semicolon + 1));
      if (!line || !column) return false;
      row_ = top_ + std::min(*line, kTerminalRows) - 1;
      col_ = std::min(*column, kTerminalColumns) - 1;
      return true;
    }
    return false;
  }

  // Rows not yet handed on are all visible, so at most kTerminalRows
  // breaks wait, however many pause lines come.
  void Pause() {
    const auto at = std::lower_bound(breaks_.begin(), breaks_.end(), row_);
    if (at == breaks_.end() || *at != row_) breaks_.insert(at, row_);
  }

  void Put(std::uint8_t glyph) {
    if (col_ == kTerminalColumns) {
      col_ = 0;
      LineFeed();
    }
    Line& line = At(row_);
    line.cells[col_] = ScreenCell{glyph, attr_};
    line.width = std::max(line.width, col_ + 1);
    Used(row_);
    ++col_;
  }

  void LineFeed() {
    Used(row_);
    if (row_ == top_ + kTerminalRows - 1) {
      // The top row scrolls off: nothing reaches it any more.
      Emit(At(top_));
      ++top_;
    }
    ++row_;
  }

  // A visible row: top_ <= row < top_ + kTerminalRows.
  struct Line {
    std::array<ScreenCell, kTerminalColumns> cells;
    std::size_t width = 0;  // cells written or erased
  };
  Line& At(std::size_t row) { return window_[row % kTerminalRows]; }

  void Used(std::size_t row) { height_ = std::max(height_, row + 1); }

  // Hands the row on and blanks it for the row that will take its place.
  void Emit(Line& line) {
    if (emitted_ == 0) sink_.BeginScreen();
    // A break before the first row shows as none.
    if (!breaks_.empty() && breaks_.front() == emitted_) {
      breaks_.erase(breaks_.begin());
      if (emitted_ > 0) sink_.PageBreak();
    }
    sink_.ShowRow(Row(line.cells.data(), line.width));
    std::fill_n(line.cells.begin(), line.width, ScreenCell{});
    line.width = 0;
    ++emitted_;
  }

  void EndScreen() {
    for (std::size_t row = top_; row < height_; ++row) Emit(At(row));
    if (emitted_ > 0) sink_.EndScreen();
    breaks_.clear();
    emitted_ = top_ = row_ = col_ = height_ = 0;
  }

  ScreenSink& sink_;
  Attr attr_;
  std::array<Line, kTerminalRows> window_{};  // row r at r % kTerminalRows
  std::vector<std::size_t> breaks_;  // rows before which a pause came, in order
  std::size_t emitted_ = 0;
  std::size_t top_ = 0;  // the visible top row, counted from the screen's first
  std::size_t row_ = 0;
  std::size_t col_ = 0;  // kTerminalColumns just after the last column
  std::size_t height_ = 0;  // rows shown so far
};

}  // namespace

void PlayListing(std::string_view listing, ScreenSink& sink) { Player(sink).Play(listing); }

}  // namespace kelbry
