#include "host/scratch_line.h"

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

}  // namespace kelbry
