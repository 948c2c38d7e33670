// The program's settings, from KELBRY.CFG and the date of the run.
#ifndef KELBRY_CONFIG_LIST_CONFIG_H_
#define KELBRY_CONFIG_LIST_CONFIG_H_

#include <cstdint>
#include <string>

namespace kelbry {

struct ListConfig {
  std::string OutputName = "LOGON";  // at most 8 characters, no extension
  std::string Today;                 // DateText of the run
  bool IncludeCityState = false;
  bool SortName = false;
  bool IncludeNoNewUserDays = false;
  std::uint8_t ForeColor = 15;  // 0-15
  std::uint8_t BackColor = 1;   // 0-7
  std::uint8_t PageLength = 23;  // 1-24
  std::int16_t LogDays = 7;      // 1-365
};

}  // namespace kelbry

#endif  // KELBRY_CONFIG_LIST_CONFIG_H_
