// The keywords of KELBRY.CFG, in the order a line is tried against them
// (the first one the line begins with decides). The line reader takes each
// keyword's kind and range from here, and the manual page is checked
// against this table, so the two cannot disagree.
#ifndef KELBRY_CONFIG_CONFIG_KEYWORDS_H_
#define KELBRY_CONFIG_CONFIG_KEYWORDS_H_

#include <string>
#include <string_view>

#include "config/list_config.h"

namespace kelbry {

enum class ConfigSetting {
  OutputName,
  IncludeCityState,
  LogDays,
  ForeColor,
  BackColor,
  SortName,
  IncludeNoNewUserDays,
  PageLength,
};

enum class KeywordKind {
  Name,    // a file name without directory or extension, cut to `high` characters
  Flag,    // switches its setting on; whatever follows is ignored
  Number,  // TextToInt of the value, which must lie in low..high
};

struct ConfigKeyword {
  std::string_view keyword;
  ConfigSetting setting;
  KeywordKind kind;
  int low = 0;
  int high = 0;
};

inline constexpr ConfigKeyword kConfigKeywords[] = {
    {"OUTPUT_NAME", ConfigSetting::OutputName, KeywordKind::Name, 1, 8},
    {"INCLUDE_CITY_STATE", ConfigSetting::IncludeCityState, KeywordKind::Flag},
    {"LOG_DAYS", ConfigSetting::LogDays, KeywordKind::Number, 1, 365},
    {"FORE_COLOR", ConfigSetting::ForeColor, KeywordKind::Number, 0, 15},
    {"BACK_COLOR", ConfigSetting::BackColor, KeywordKind::Number, 0, 7},
    {"SORT_NAME", ConfigSetting::SortName, KeywordKind::Flag},
    {"INCLUDE_NO_NEW_USER_DAYS", ConfigSetting::IncludeNoNewUserDays, KeywordKind::Flag},
    {"PAGE_LENGTH", ConfigSetting::PageLength, KeywordKind::Number, 1, 24},
};

// The setting as the manual writes it: "LOGON", "on" or "off", "7".
// ListConfig{} holds the defaults the reader starts from.
std::string SettingText(const ListConfig& config, ConfigSetting setting);

// The accepted values as the manual writes them ("1 to 365",
// "1 to 8 characters"); empty for a flag.
std::string RangeText(const ConfigKeyword& keyword);

// The complaint about a bad value of a name or number keyword.
std::string BadValueMessage(const ConfigKeyword& keyword);

}  // namespace kelbry

#endif  // KELBRY_CONFIG_CONFIG_KEYWORDS_H_
