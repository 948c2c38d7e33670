// Console operations decoded from the bytes, shown through the real
// terminal display and the real log display at once. After every operation
// the window lies on the screen and holds the cursor; at the end the
// terminal output is replayed on a model terminal, which must show exactly
// the console's cells, and the log must be plain UTF-8 text.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/cp437.h"
#include "platform/dos/log_display.h"
#include "platform/dos/terminal_display.h"
#include "testing/captured_stream.h"
#include "testing/fake_clock.h"

namespace kelbry::fuzz {
namespace {

// One console, both displays.
class TeeDisplay final : public Display {
 public:
  TeeDisplay(Display& first, Display& second) : first_(first), second_(second) {}
  void RowLeft(const Console& console, int row) override {
    first_.RowLeft(console, row);
    second_.RowLeft(console, row);
  }
  void Bell() override {
    first_.Bell();
    second_.Bell();
  }
  void Changed(const Console& console) override {
    first_.Changed(console);
    second_.Changed(console);
  }
  void Sync(const Console& console) override {
    first_.Sync(console);
    second_.Sync(console);
  }

 private:
  Display& first_;
  Display& second_;
};

// Reads the operations off the input; past its end every byte is 0.
class Decoder {
 public:
  Decoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Coordinates and colours as signed values, so 0 and negatives occur.
  int Signed() { return static_cast<std::int8_t>(Byte()); }
  std::string Text() {
    const std::size_t length = Byte();
    const std::size_t take = std::min(length, size_ - std::min(pos_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + pos_), take);
    pos_ += take;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at `text[i]`, or 0 when it is broken.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  if (lead < 0x80) {
    length = 1;
  } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return 0;
  }
  return length;
}

struct ShownCell {
  std::string glyph;
  int fore = 39;
  int back = 49;
  bool known = false;
};

// A terminal that understands exactly what the display may send: cursor
// positions on the screen, the SGR colours it uses, cursor hiding, BEL and
// UTF-8 glyphs. A glyph after the last column would wrap the real terminal
// (and scroll it on the last row), so it counts as a fault too.
struct ModelTerminal {
  std::array<std::array<ShownCell, kScreenColumns>, kScreenRows> cells{};
  int row = 1;
  int column = 1;
  bool pending_wrap = false;
  int fore = 39;
  int back = 49;
  int bells = 0;

  void Apply(char final, std::string_view params) {
    switch (final) {
      case 'H': {
        const std::size_t semicolon = params.find(';');
        Require(semicolon != std::string_view::npos, "CSI H without a column");
        row = std::atoi(std::string(params.substr(0, semicolon)).c_str());
        column = std::atoi(std::string(params.substr(semicolon + 1)).c_str());
        Require(row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns,
                "cursor sent off the screen");
        pending_wrap = false;
        return;
      }
      case 'm': {
        std::string_view rest = params;
        for (;;) {
          const std::size_t semicolon = rest.find(';');
          const int code = std::atoi(std::string(rest.substr(0, semicolon)).c_str());
          if (code == 0) {
            fore = 39;
            back = 49;
          } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97) || code == 39) {
            fore = code;
          } else if ((code >= 40 && code <= 47) || code == 49) {
            back = code;
          } else {
            Require(false, "SGR code the display never uses");
          }
          if (semicolon == std::string_view::npos) break;
          rest.remove_prefix(semicolon + 1);
        }
        return;
      }
      case 'l':
      case 'h':
        Require(params == "?25", "mode other than the cursor's");
        return;
      default:
        Require(false, "CSI the display never uses");
    }
  }

  void Feed(std::string_view out) {
    std::size_t i = 0;
    while (i < out.size()) {
      const auto c = static_cast<unsigned char>(out[i]);
      if (c == 0x1B) {
        Require(i + 1 < out.size() && out[i + 1] == '[', "ESC not starting a CSI");
        std::size_t k = i + 2;
        while (k < out.size() && out[k] >= 0x30 && out[k] <= 0x3F) ++k;
        const std::string_view params = out.substr(i + 2, k - i - 2);
        while (k < out.size() && out[k] >= 0x20 && out[k] <= 0x2F) ++k;
        Require(k < out.size() && out[k] >= 0x40 && out[k] <= 0x7E, "CSI without a final byte");
        Apply(out[k], params);
        i = k + 1;
        continue;
      }
      if (c == '\a') {
        ++bells;
        ++i;
        continue;
      }
      Require(c >= 0x20 && c != 0x7F, "control byte in the terminal output");
      const std::size_t length = Utf8Length(out, i);
      Require(length != 0, "broken UTF-8 in the terminal output");
      Require(!pending_wrap, "a glyph past the last column");
      ShownCell& cell =
          cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
      cell = {std::string(out.substr(i, length)), fore, back, true};
      if (column < kScreenColumns) {
        ++column;
      } else {
        pending_wrap = true;
      }
      i += length;
    }
  }
};

// The SGR codes a colour pair stands for: PC colour numbers in ANSI order.
int AnsiFore(int text) {
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (text < 0) return 39;
  return (text >= 8 ? 90 : 30) + kAnsi[text & 7];
}
int AnsiBack(int back) {
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return back < 0 ? 49 : 40 + kAnsi[back & 7];
}

void RequireShown(const ModelTerminal& terminal, const Console& console) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (!console.Touched(column, row)) continue;
      const Cell& cell = console.At(column, row);
      const ShownCell& shown =
          terminal.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
      Require(shown.known, "a written cell never reached the terminal");
      Require(shown.glyph == Cp437Glyph(cell.ch), "the terminal shows another glyph");
      Require(shown.fore == AnsiFore(cell.color.text) && shown.back == AnsiBack(cell.color.back),
              "the terminal shows other colours");
    }
  }
  Require(terminal.row == console.ScreenRow() && terminal.column == console.ScreenColumn(),
          "the terminal's cursor is not the console's");
}

// The log: UTF-8 lines of at most 80 glyphs, no control byte but the LF.
void RequireLog(std::string_view log) {
  std::size_t glyphs = 0;
  for (std::size_t i = 0; i < log.size();) {
    const auto c = static_cast<unsigned char>(log[i]);
    if (c == '\n') {
      glyphs = 0;
      ++i;
      continue;
    }
    Require(c >= 0x20 && c != 0x7F, "control byte in the log");
    const std::size_t length = Utf8Length(log, i);
    Require(length != 0, "broken UTF-8 in the log");
    Require(++glyphs <= kScreenColumns, "log line longer than a screen row");
    i += length;
  }
  Require(log.empty() || log.back() == '\n', "log ends inside a line");
}

int CountBells(std::string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\a'));
}

}  // namespace
}  // namespace kelbry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelbry;
  using kelbry::fuzz::Require;
  testing::CapturedStream terminal_out;
  testing::CapturedStream log_out;
  Require(terminal_out.file() != nullptr && log_out.file() != nullptr, "no stream to capture");
  TerminalDisplay terminal(terminal_out.file());
  LogDisplay log(log_out.file());
  fuzz::TeeDisplay both(terminal, log);
  FakeClock clock;
  Console console(&both, clock);

  fuzz::Decoder in(data, size);
  int bells = 0;
  while (!in.Done()) {
    switch (in.Byte() % 10) {
      case 0: {
        const int left = in.Byte(), top = in.Byte(), right = in.Byte(), bottom = in.Byte();
        console.SetWindow(left, top, right, bottom);
        break;
      }
      case 1:
        console.ClearWindow();
        break;
      case 2:
        console.SetTextColor(in.Signed());
        break;
      case 3:
        console.SetBackground(in.Signed());
        break;
      case 4: {
        const std::string text = in.Text();
        bells += fuzz::CountBells(text);
        console.WriteText(text);
        break;
      }
      case 5: {
        const std::string text = in.Text();
        bells += fuzz::CountBells(text);
        console.WriteLine(text);
        break;
      }
      case 6: {
        const int column = in.Signed(), row = in.Signed();
        console.MoveCursor(column, row);
        break;
      }
      case 7:
        console.Pause(in.Byte());
        break;
      case 8:
        console.Finish();
        break;
      case 9: {
        // A run of one byte, up to 510 long, fills and scrolls the window
        // from a few input bytes.
        const char c = static_cast<char>(in.Byte());
        const std::string text(std::size_t{2} * in.Byte(), c);
        bells += fuzz::CountBells(text);
        console.WriteText(text);
        break;
      }
    }
    fuzz::RequireConsoleSane(console);
    Require(console.ScreenColumn() >= 1 && console.ScreenColumn() <= kScreenColumns &&
                console.ScreenRow() >= 1 && console.ScreenRow() <= kScreenRows,
            "cursor off the screen");
  }
  console.Finish();
  terminal.End(console);

  const std::string shown = terminal_out.Text();
  fuzz::ModelTerminal model;
  model.Feed(shown);
  Require(model.bells == bells, "not every BEL rang exactly once");
  fuzz::RequireShown(model, console);

  const std::string logged = log_out.Text();
  Require(logged.find_first_of("\x1b\a") == std::string::npos, "ESC or BEL in the log");
  fuzz::RequireLog(logged);
  return 0;
}
