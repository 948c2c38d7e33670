// Replays what a program wrote to an 80 x 25 terminal: cursor positions
// and text, colours ignored. The terminal display skips cells that did not
// change, so a text on the screen is seldom a run of the output's bytes.
#ifndef KELBRY_TESTING_TERMINAL_SCREEN_H_
#define KELBRY_TESTING_TERMINAL_SCREEN_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelbry::testing {

// Every screen row's text, as UTF-8, each time the cursor was shown again
// (the end of each paint), in order.
inline std::vector<std::string> ShownRows(std::string_view output) {
  std::array<std::array<std::string, 80>, 25> cells;
  for (auto& row : cells) row.fill(" ");
  std::vector<std::string> shown;
  std::size_t row = 0;
  std::size_t column = 0;
  std::size_t at = 0;
  while (at < output.size()) {
    const char c = output[at];
    if (c == '\x1b' && at + 1 < output.size() && output[at + 1] == '[') {
      std::size_t end = at + 2;
      while (end < output.size() && !(output[end] >= '@' && output[end] <= '~')) ++end;
      const std::string_view params = output.substr(at + 2, end - at - 2);
      const char final = end < output.size() ? output[end] : '\0';
      if (final == 'H') {
        const std::size_t semicolon = params.find(';');
        row = std::stoul(std::string(params.substr(0, semicolon))) - 1;
        column = std::stoul(std::string(params.substr(semicolon + 1))) - 1;
      } else if (final == 'h' && params == "?25") {
        for (const auto& cells_of_row : cells) {
          std::string text;
          for (const std::string& cell : cells_of_row) text += cell;
          shown.push_back(text);
        }
      }
      at = end + 1;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      ++at;
      continue;
    }
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    if (row < cells.size() && column < cells[row].size()) {
      cells[row][column] = std::string(output.substr(at, length));
    }
    ++column;
    at += length;
  }
  return shown;
}

// Whether some paint showed a row holding `text`.
inline bool EverShown(std::string_view output, std::string_view text) {
  for (const std::string& row : ShownRows(output)) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_TERMINAL_SCREEN_H_
