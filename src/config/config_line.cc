/*
 * Turns one configuration line into at most one change of a ListConfig. ApplyConfigLine normalises
 * the line, finds its keyword in the table and passes both to Apply, which splits a name or scans
 * a number and checks it before storing it. A refused line therefore leaves the settings as they
 * were. The returned text is the complaint and `why` its cause; when both are empty, the line was
 * either accepted or skipped.
 */
#include "config/config_line.h"

#include <cstdint>

#include "config/config_keywords.h"
#include "text/text.h"

namespace kelbry {

DosPathParts SplitDosPath(std::string_view path) {
  DosPathParts parts;
  // "/" separates directories here as it does for every DOS name.
  std::size_t dir_end = path.find_last_of("\\/:");
  std::size_t rest_start = dir_end == std::string_view::npos ? 0 : dir_end + 1;
  parts.directory = std::string(path.substr(0, rest_start));
  std::string_view rest = path.substr(rest_start);
  // The dot stays with the extension, so "." alone has the extension "." and is refused as a name.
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
  // The line must already begin with the keyword; substr throws if the offset lies past the end.
  return TrimLeft(std::string_view(line).substr(keyword.size()));
}

void SwitchOn(ListConfig& config, ConfigSetting setting) {
  if (setting == ConfigSetting::IncludeCityState) config.IncludeCityState = true;
  if (setting == ConfigSetting::SortName) config.SortName = true;
  if (setting == ConfigSetting::IncludeNoNewUserDays) config.IncludeNoNewUserDays = true;
}

// `n` has passed its keyword's range, so it fits the field.
void SetNumber(ListConfig& config, ConfigSetting setting, std::int16_t n) {
  if (setting == ConfigSetting::LogDays) config.LogDays = n;
  if (setting == ConfigSetting::ForeColor) config.ForeColor = static_cast<std::uint8_t>(n);
  if (setting == ConfigSetting::BackColor) config.BackColor = static_cast<std::uint8_t>(n);
  if (setting == ConfigSetting::PageLength) config.PageLength = static_cast<std::uint8_t>(n);
}

// Why TextToInt's result `n` of `value` is refused: -1 stands for a value
// that cannot begin a number as well as for itself.
std::string WhyBadNumber(const ConfigKeyword& keyword, std::string_view value) {
  // Emptiness is tested first because front() needs a character.
  if (value.empty()) return "no value";
  if (value.front() == '\t') return "a tab is not a blank";
  if (std::string_view("+-$0123456789").find(value.front()) == std::string_view::npos) {
    return "not a number";
  }
  return "out of range " + std::to_string(keyword.low) + "-" + std::to_string(keyword.high);
}

std::string WhyBadName(const std::string& value, const DosPathParts& parts) {
  if (value.empty()) return "no value";
  if (!parts.directory.empty()) return "has a directory part";
  if (!parts.extension.empty()) return "has an extension";
  return "no file name";
}

std::string Apply(const ConfigKeyword& keyword, const std::string& line, ListConfig& config,
                  std::string& why) {
  switch (keyword.kind) {
    case KeywordKind::Flag:
      SwitchOn(config, keyword.setting);
      return {};
    case KeywordKind::Number: {
      const std::string value = ValueAfter(line, keyword.keyword);
      // The scan wraps at 16 bits before the range is checked: 65537 arrives as 1 and passes for
      // LOG_DAYS.
      const std::int16_t n = TextToInt(value);
      if (n < keyword.low || n > keyword.high) {
        why = WhyBadNumber(keyword, value);
        return BadValueMessage(keyword);
      }
      SetNumber(config, keyword.setting, n);
      return {};
    }
    case KeywordKind::Name: {
      const std::string value = ValueAfter(line, keyword.keyword);
      // The cut to 8 characters is fixed in SplitDosPath; the keyword's `high` is not read here.
      DosPathParts parts = SplitDosPath(value);
      if (!parts.directory.empty() || !parts.extension.empty() || parts.name.empty()) {
        why = WhyBadName(value, parts);
        return BadValueMessage(keyword);
      }
      config.OutputName = parts.name;
      return {};
    }
  }
  return {};
}

}  // namespace

std::string ApplyConfigLine(std::string_view raw, ListConfig& config, std::string& why) {
  // Callers may reuse one string for many lines, so an old reason must not survive a good line.
  why.clear();
  const std::string line = UpperText(TrimLeft(TrimRight(raw)));
  if (line.empty() || line.front() == '%') return {};
  for (const ConfigKeyword& keyword : kConfigKeywords) {
    // The first match ends the search, so a keyword that extends another one must stand before it
    // in the table.
    if (line.starts_with(keyword.keyword)) return Apply(keyword, line, config, why);
  }
  return {};
}

std::string ApplyConfigLine(std::string_view raw, ListConfig& config) {
  std::string why;
  return ApplyConfigLine(raw, config, why);
}

}  // namespace kelbry
