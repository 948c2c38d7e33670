/*
 * Turns settings and rows of the keyword table into text: a setting's value, the range a keyword
 * accepts and the complaint about a bad value. Ranges are built from the row's own low and high,
 * so a changed limit reaches both the manual's check and the reader's complaint.
 */
#include "config/config_keywords.h"

namespace kelbry {

std::string SettingText(const ListConfig& config, ConfigSetting setting) {
  auto flag = [](bool on) { return std::string(on ? "on" : "off"); };
  switch (setting) {
    case ConfigSetting::OutputName:
      return config.OutputName;
    case ConfigSetting::IncludeCityState:
      return flag(config.IncludeCityState);
    case ConfigSetting::LogDays:
      return std::to_string(config.LogDays);
    case ConfigSetting::ForeColor:
      // A std::uint8_t field promotes to int here, so 15 gives "15" and not a character.
      return std::to_string(config.ForeColor);
    case ConfigSetting::BackColor:
      return std::to_string(config.BackColor);
    case ConfigSetting::SortName:
      return flag(config.SortName);
    case ConfigSetting::IncludeNoNewUserDays:
      return flag(config.IncludeNoNewUserDays);
    case ConfigSetting::PageLength:
      return std::to_string(config.PageLength);
  }
  return {};
}

std::string RangeText(const ConfigKeyword& keyword) {
  const std::string span = std::to_string(keyword.low) + " to " + std::to_string(keyword.high);
  switch (keyword.kind) {
    case KeywordKind::Name:
      return span + " characters";
    case KeywordKind::Number:
      return span;
    case KeywordKind::Flag:
      break;
  }
  return {};
}

std::string BadValueMessage(const ConfigKeyword& keyword) {
  const std::string option = "The Config Option \"" + std::string(keyword.keyword) + "\" must ";
  if (keyword.kind == KeywordKind::Name) return option + "contain the File Name (without EXT)!";
  // Only Number rows have a use for this wording: a flag's limits are both 0.
  return option + "be in the range " + std::to_string(keyword.low) + "-" +
         std::to_string(keyword.high) + "!";
}

}  // namespace kelbry
