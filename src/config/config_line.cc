#include "config/config_line.h"

#include <cstdint>

#include "text/text.h"

namespace kelbry {

DosPathParts SplitDosPath(std::string_view path) {
  DosPathParts parts;
  // "/" separates directories here as it does for every DOS name.
  std::size_t dir_end = path.find_last_of("\\/:");
  std::size_t rest_start = dir_end == std::string_view::npos ? 0 : dir_end + 1;
  parts.directory = std::string(path.substr(0, rest_start));
  std::string_view rest = path.substr(rest_start);
  std::size_t dot = rest.find('.');
  if (dot != std::string_view::npos) {
    parts.extension = std::string(rest.substr(dot));
    rest = rest.substr(0, dot);
  }
  parts.name = std::string(rest.substr(0, 8));
  return parts;
}

namespace {

// The value after a keyword, leading blanks removed.
std::string ValueAfter(const std::string& line, std::string_view keyword) {
  return TrimLeft(std::string_view(line).substr(keyword.size()));
}

bool InRange(std::int16_t n, int low, int high) { return n >= low && n <= high; }

}  // namespace

std::string ApplyConfigLine(std::string_view raw, ListConfig& config) {
  const std::string line = UpperText(TrimLeft(TrimRight(raw)));
  if (line.empty() || line.front() == '%') return {};
  auto starts = [&line](std::string_view keyword) { return line.starts_with(keyword); };

  if (starts("OUTPUT_NAME")) {
    DosPathParts parts = SplitDosPath(ValueAfter(line, "OUTPUT_NAME"));
    if (!parts.directory.empty() || !parts.extension.empty() || parts.name.empty()) {
      return "The Config Option \"OUTPUT_NAME\" must contain the File Name (without EXT)!";
    }
    config.OutputName = parts.name;
  } else if (starts("INCLUDE_CITY_STATE")) {
    config.IncludeCityState = true;
  } else if (starts("LOG_DAYS")) {
    std::int16_t n = TextToInt(ValueAfter(line, "LOG_DAYS"));
    if (!InRange(n, 1, 365)) return "The Config Option \"LOG_DAYS\" must be in the range 1-365!";
    config.LogDays = n;
  } else if (starts("FORE_COLOR")) {
    std::int16_t n = TextToInt(ValueAfter(line, "FORE_COLOR"));
    if (!InRange(n, 0, 15)) return "The Config Option \"FORE_COLOR\" must be in the range 0-15!";
    config.ForeColor = static_cast<std::uint8_t>(n);
  } else if (starts("BACK_COLOR")) {
    std::int16_t n = TextToInt(ValueAfter(line, "BACK_COLOR"));
    if (!InRange(n, 0, 7)) return "The Config Option \"BACK_COLOR\" must be in the range 0-7!";
    config.BackColor = static_cast<std::uint8_t>(n);
  } else if (starts("SORT_NAME")) {
    config.SortName = true;
  } else if (starts("INCLUDE_NO_NEW_USER_DAYS")) {
    config.IncludeNoNewUserDays = true;
  } else if (starts("PAGE_LENGTH")) {
    std::int16_t n = TextToInt(ValueAfter(line, "PAGE_LENGTH"));
    if (!InRange(n, 1, 24)) return "The Config Option \"PAGE_LENGTH\" must be in the range 1-24!";
    config.PageLength = static_cast<std::uint8_t>(n);
  }
  return {};
}

}  // namespace kelbry
