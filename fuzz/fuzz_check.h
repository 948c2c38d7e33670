// What the fuzz targets share: stopping on a broken invariant, splitting
// written text files into lines, and the shape of the two listings.
#ifndef KELBRY_FUZZ_FUZZ_CHECK_H_
#define KELBRY_FUZZ_FUZZ_CHECK_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "listing/page_writer.h"
#include "platform/dos/console.h"

namespace kelbry::fuzz {

// Aborts with a short message, so the fuzzer keeps the input.
inline void Require(bool ok, std::string_view what) {
  if (ok) return;
  std::fprintf(stderr, "broken invariant: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline std::string Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Lines of a file written with CR LF line ends. Text inside a line may hold
// a CR or an LF of its own, so each line found here is part of one written
// line, never more. `complete` tells whether the file ends with a line end.
struct Lines {
  std::vector<std::string_view> lines;
  bool complete = true;
};

inline Lines SplitLines(std::string_view text) {
  Lines out;
  while (!text.empty()) {
    std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      out.lines.push_back(text);
      out.complete = false;
      break;
    }
    out.lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return out;
}

// A console's window lies on the screen and holds its cursor.
inline void RequireConsoleSane(const Console& console) {
  const Window& w = console.window();
  Require(1 <= w.left && w.left <= w.right && w.right <= kScreenColumns,
          "window columns off the screen");
  Require(1 <= w.top && w.top <= w.bottom && w.bottom <= kScreenRows,
          "window rows off the screen");
  Require(console.CursorColumn() >= 1 && console.CursorColumn() <= w.right - w.left + 1,
          "cursor column outside the window");
  Require(console.CursorRow() >= 1 && console.CursorRow() <= w.bottom - w.top + 1,
          "cursor row outside the window");
}

inline constexpr std::size_t kIndentWidth = 7;
inline constexpr std::size_t kFrameWidth = 64;

// The 64 bytes of a frame line: an edge pair that belongs together, and for
// the rules nothing but their fill in between.
inline bool IsFrame(std::string_view frame) {
  if (frame.size() != kFrameWidth) return false;
  const auto first = static_cast<unsigned char>(frame.front());
  const auto last = static_cast<unsigned char>(frame.back());
  const std::string_view inner = frame.substr(1, kFrameWidth - 2);
  auto filled = [inner](char fill) {
    return inner.find_first_not_of(fill) == std::string_view::npos;
  };
  switch (first) {
    case 0xC9: return last == 0xBB && filled('\xCD');  // top border
    case 0xC8: return last == 0xBC && filled('\xCD');  // bottom border
    case 0xC7: return last == 0xB6 && filled('\xC4');  // separator
    case 0xBA: return last == 0xBA;                    // text line
    default: return false;
  }
}

inline bool IsIndent(std::string_view line) {
  return line.size() >= kIndentWidth &&
         line.substr(0, kIndentWidth) == std::string_view("       ");
}

// The plain listing: empty lines and indented frame lines, 71 bytes each.
inline void RequirePlainListing(std::string_view text) {
  const Lines split = SplitLines(text);
  Require(split.complete, "plain listing: last line without a line end");
  Require(!split.lines.empty() && split.lines.front().empty(),
          "plain listing: does not start with an empty line");
  for (std::string_view line : split.lines) {
    if (line.empty()) continue;
    Require(line.size() == kIndentWidth + kFrameWidth, "plain listing: frame line not 71 bytes");
    Require(IsIndent(line), "plain listing: frame line without its indent");
    Require(IsFrame(line.substr(kIndentWidth)), "plain listing: broken frame");
  }
}

// The colour listing: the screen clear, empty lines, page pauses, and frame
// lines painted as 7 spaces, the SGR of the colours, 64 bytes, a reset. No
// page holds more than `page_length` counted lines after the header.
inline void RequireColourListing(std::string_view text, std::uint8_t fore, std::uint8_t back,
                                 std::uint8_t page_length) {
  const Lines split = SplitLines(text);
  Require(split.complete, "colour listing: last line without a line end");
  Require(split.lines.size() >= 6 && split.lines[0] == "\x1b[2J" && split.lines[1].empty(),
          "colour listing: does not start with the screen clear and an empty line");
  const std::string sgr = AnsiAttr(fore, back);
  const std::string_view reset = "\x1b[0m";
  const std::size_t painted = kIndentWidth + sgr.size() + kFrameWidth + reset.size();
  Require(painted <= 89, "colour listing: frame lines could pass 89 bytes");
  std::size_t counted = 0;
  bool header = true;
  std::size_t frames_seen = 0;
  for (std::size_t i = 1; i < split.lines.size(); ++i) {
    std::string_view line = split.lines[i];
    if (line.empty()) continue;
    if (line == "\x10") {
      counted = 0;
      continue;
    }
    Require(line.size() == painted, "colour listing: frame line of the wrong length");
    Require(IsIndent(line), "colour listing: frame line without its indent");
    Require(line.substr(kIndentWidth, sgr.size()) == sgr, "colour listing: wrong SGR");
    Require(line.substr(line.size() - reset.size()) == reset, "colour listing: no reset");
    Require(IsFrame(line.substr(kIndentWidth + sgr.size(), kFrameWidth)),
            "colour listing: broken frame");
    // The header's four frames are not counted.
    if (header && ++frames_seen <= 4) continue;
    header = false;
    ++counted;
    Require(counted <= page_length, "colour listing: page longer than PAGE_LENGTH");
  }
  Require(split.lines.back() == "\x10", "colour listing: no final page pause");
}

}  // namespace kelbry::fuzz

#endif  // KELBRY_FUZZ_FUZZ_CHECK_H_
