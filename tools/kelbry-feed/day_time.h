// The instants the feed gives its days.
#ifndef KELBRY_TOOLS_KELBRY_FEED_DAY_TIME_H_
#define KELBRY_TOOLS_KELBRY_FEED_DAY_TIME_H_

#include <string>
#include <string_view>

namespace kelbry {

struct FullDate {
  int year = 0;  // four digits, by the listing's century rule
  int month = 0;
  int day = 0;
};

// The calendar date of a listing's MM/DD/YY.
FullDate FullDateOf(std::string_view date_text);

// YYYY-MM-DD.
std::string IsoDate(const FullDate& date);

// The last second of the day in local time, with the offset from UTC in
// force at that instant: YYYY-MM-DDT23:59:59+HH:MM (RFC 3339).
std::string EndOfDay(const FullDate& date);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_FEED_DAY_TIME_H_
