#include "host/scratch_line.h"

#include <algorithm>

#include "text/text.h"

namespace kelbry {

namespace {

bool NeedsEscape(char c) {
  return c == '\r' || c == '\n' || c == '\x1a' || c == kFieldSeparator || c == kScratchEscape;
}

// Appends up to `budget` characters, escaping those of a field.
void Append(std::string& line, std::string_view text, bool field, std::size_t& budget) {
  for (char c : text.substr(0, budget)) {
    if (field && NeedsEscape(c)) {
      line += kScratchEscape;
      line += static_cast<char>(c ^ 0x40);
    } else {
      line += c;
    }
  }
  budget -= std::min(budget, text.size());
}

// The next field of a line, and what is left after it.
std::string_view TakeField(std::string_view& rest) {
  const std::size_t separator = rest.find(kFieldSeparator);
  if (separator == std::string_view::npos) return {};
  const std::string_view field = rest.substr(0, separator);
  rest.remove_prefix(separator + 1);
  return field;
}

}  // namespace

std::string BuildScratchLine(std::string_view date, const UserRecord& user) {
  const std::string separator(1, kFieldSeparator);
  std::string line;
  line.reserve(8 + 4 + user.Name.size() + 5 + 5 + user.CityState.size());
  std::size_t budget = kMaxText;
  Append(line, date, false, budget);
  Append(line, separator, false, budget);
  Append(line, user.Name, true, budget);
  Append(line, separator + IntToText(user.Number) + separator + IntToText(user.Baud) + separator,
         false, budget);
  Append(line, user.CityState, true, budget);
  return line;
}

std::string UnescapeScratchLine(std::string_view stored) {
  std::string line;
  line.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == kScratchEscape && i + 1 < stored.size()) {
      line += static_cast<char>(stored[++i] ^ 0x40);
    } else {
      line += stored[i];
    }
  }
  return line;
}

std::string_view ScratchLineDate(std::string_view stored) {
  return stored.size() < 8 ? std::string_view() : stored.substr(0, 8);
}

ScratchFields ParseScratchLine(std::string_view stored) {
  std::string_view rest = stored.size() > 9 ? stored.substr(9) : std::string_view();
  // Split first: a separator stored inside a field is escaped.
  const std::string_view name = TakeField(rest);
  const std::string_view number = TakeField(rest);
  const std::string_view baud = TakeField(rest);
  return {UnescapeScratchLine(name), std::string(number), std::string(baud),
          UnescapeScratchLine(rest)};
}

}  // namespace kelbry
