#include "platform/log_display.h"

#include <string>

#include "platform/cp437.h"

namespace kelbry {

LogDisplay::LogDisplay(std::FILE* out) : out_(out) {}

void LogDisplay::RowLeft(const Console& console, int row) {
  std::string text = console.RowText(row);
  // A NUL shows as a blank, so it trails like one.
  std::size_t end = text.find_last_not_of(std::string_view(" \0", 2));
  text.resize(end == std::string::npos ? 0 : end + 1);
  std::string line = Cp437ToUtf8(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out_);
}

void LogDisplay::Sync(const Console&) { std::fflush(out_); }

}  // namespace kelbry
