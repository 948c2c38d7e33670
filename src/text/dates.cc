/*
 * Converts between MM/DD/YY text, packed 16-bit words and calendar numbers. Text is cut into
 * fields at fixed positions 0, 3 and 6, worked on as small integers, and put back together by
 * JoinDate, which reduces each part to two digits. No routine keeps state between calls.
 */
#include "text/dates.h"

#include <array>

#include "platform/clock.h"
#include "text/text.h"

namespace kelbry {
namespace {

constexpr std::array<std::uint8_t, 12> kMonthLengths = {31, 28, 31, 30, 31, 30,
                                                        31, 31, 30, 31, 30, 31};
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

bool IsMonth(int month) { return month >= 1 && month <= 12; }

// Up to `count` characters from the 0-based `pos`; empty past the end, so a
// short or malformed date never reads outside its text.
std::string_view Field(std::string_view date, std::size_t pos,
                       std::size_t count = 2) {
  return pos < date.size() ? date.substr(pos, count) : std::string_view();
}

std::uint8_t FieldNumber(std::string_view date, std::size_t pos) {
  return static_cast<std::uint8_t>(TextToInt(Field(date, pos)));
}

std::string JoinDate(int month, int day, int year) {
  return TwoDigits(IntToText(month)) + '/' + TwoDigits(IntToText(day)) + '/' +
         TwoDigits(IntToText(year));
}

}  // namespace

std::string TwoDigits(std::string_view s) {
  if (s.size() > 2) return std::string(s.substr(s.size() - 2));
  if (s.size() == 1) return '0' + std::string(s);
  return std::string(s);
}

bool IsLeapYear(std::uint8_t year) {
  // The argument is at most 255, so only year 0 meets the 400 rule; 100 and 200 are not leap
  // years.
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::uint8_t DaysInMonth(std::uint8_t month, std::uint8_t year) {
  // This check also guards the table index below, which month 0 or 13 would take out of range.
  if (!IsMonth(month)) return 31;
  std::uint8_t days = kMonthLengths[month - 1u];
  if (month == 2 && IsLeapYear(year)) ++days;
  return days;
}

std::string PrevDay(std::string_view date) {
  std::uint8_t month = FieldNumber(date, 0);
  std::uint8_t day = FieldNumber(date, 3);
  std::uint8_t year = FieldNumber(date, 6);
  // Day 0 is left alone, as an unsigned decrement would wrap it to 255; it then borrows from the
  // month just as day 1 does.
  if (day >= 1) --day;
  if (day == 0) {
    if (month >= 1) --month;
    if (month == 0) {
      month = 12;
      year = year == 0 ? 99 : static_cast<std::uint8_t>(year - 1);
    }
    // Looked up only after month and year have moved: 03/01/96 becomes month 2 of 96, so the day
    // is 29.
    day = DaysInMonth(month, year);
  }
  return JoinDate(month, day, year);
}

std::string UnpackDate(std::uint16_t value) {
  // The divisors 32 and 512 shift by 5 and 9 bits: 48817 gives month 5, day 17, year 95.
  return JoinDate((value / 32) % 16, value % 32, value / 512);
}

std::string LongDate(std::string_view date) {
  const int month = TextToInt(Field(date, 0));
  const int year = TextToInt(Field(date, 6));
  std::string text(IsMonth(month)
                       ? kMonthNames[static_cast<std::size_t>(month - 1)]
                       : std::string_view());
  text += ' ';
  text += Field(date, 3);
  text += year >= 80 && year <= 99 ? ", 19" : ", 20";
  text += Field(date, 6);
  return PadText(text, 18, false);
}

std::string DateTextOf(int year, int month, int day) {
  return JoinDate(month, day, year);
}

std::string TodayText(Clock& clock) {
  const CalendarDate today = clock.Today();
  return DateTextOf(today.year, today.month, today.day);
}

}  // namespace kelbry
