// Dates as the 8-character text MM/DD/YY, the form the host's dates and the
// scratch file compare on, and the host's packed 16-bit date words.
//
// Arithmetic works on the two-digit year. Where a century must be shown or
// crossed, years 80-99 are 1980-1999 and 00-79 are 2000-2079 (DOS dates
// start in 1980).
#ifndef KELBRY_TEXT_DATES_H_
#define KELBRY_TEXT_DATES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kelbry {

// TodayText reads the machine's date through the platform's clock
// (platform/clock.h); the other routines need nothing of the platform.
class Clock;

// "7" -> "07", "1995" -> "95"; an empty or 2-character text is unchanged.
std::string TwoDigits(std::string_view s);
// Every multiple of 4 is a leap year (00 included).
bool IsLeapYear(std::uint8_t year);
// 31 for a month outside 1-12.
std::uint8_t DaysInMonth(std::uint8_t month, std::uint8_t year);
// The calendar day before `date`; 01/01/00 steps back to 12/31/99.
std::string PrevDay(std::string_view date);
// Bits 0-4 day, 5-8 month, 9-15 year; nothing is validated (0 -> 00/00/00).
std::string UnpackDate(std::uint16_t value);
// "January 05, 1995  ": month name, day, century by the window, padded to 18.
// A month outside 1-12 leaves the name empty.
std::string LongDate(std::string_view date);
// The DateText of a calendar date with a four-digit year.
std::string DateTextOf(int year, int month, int day);
// Today's local date as a DateText.
std::string TodayText(Clock& clock);

}  // namespace kelbry

#endif  // KELBRY_TEXT_DATES_H_
