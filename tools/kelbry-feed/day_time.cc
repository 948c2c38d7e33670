/*
 * Turns the listing's two-digit dates into full calendar dates and writes them as ISO text or as
 * the timestamp of the day's last local second. FullDateOf makes the FullDate that IsoDate and
 * EndOfDay take. EndOfDay lets the C library apply the local zone's rules and derives the UTC
 * offset from the answer.
 */
#include "kelbry-feed/day_time.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "text/text.h"

namespace kelbry {
namespace {

// Pads with zeros and never cuts: 5 at width 2 gives "05". The min keeps the unsigned subtraction
// from wrapping when the number is already longer than `width`.
std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(static_cast<std::size_t>(width) - std::min<std::size_t>(text.size(), static_cast<std::size_t>(width)), '0') + text;
}

// Seconds since the epoch of a broken-down time read as UTC.
long long AsUtc(const std::tm& fields) {
  const std::chrono::year_month_day day{std::chrono::year{fields.tm_year + 1900},
                                        std::chrono::month{static_cast<unsigned>(fields.tm_mon + 1)},
                                        std::chrono::day{static_cast<unsigned>(fields.tm_mday)}};
  const long long days = std::chrono::sys_days{day}.time_since_epoch().count();
  return days * 86400 + fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
}

}  // namespace

FullDate FullDateOf(std::string_view date_text) {
  const int month = TextToInt(date_text.substr(0, 2));
  const int day = TextToInt(date_text.substr(3, 2));
  const int year = TextToInt(date_text.substr(6, 2));
  // 80 gives 1980 and 79 gives 2079.
  return {year >= 80 ? 1900 + year : 2000 + year, month, day};
}

std::string IsoDate(const FullDate& date) {
  return Digits(date.year, 4) + "-" + Digits(date.month, 2) + "-" + Digits(date.day, 2);
}

std::string EndOfDay(const FullDate& date) {
  std::tm fields{};
  fields.tm_year = date.year - 1900;
  fields.tm_mon = date.month - 1;
  fields.tm_mday = date.day;
  fields.tm_hour = 23;
  fields.tm_min = 59;
  fields.tm_sec = 59;
  // A negative value makes mktime work out whether daylight saving time applies on that date.
  fields.tm_isdst = -1;
  const std::time_t instant = std::mktime(&fields);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &instant);
#else
  localtime_r(&instant, &local);
#endif
  // A zone that skips that second gives the next one; the offset is the
  // one in force then.
  const long long offset = AsUtc(local) - static_cast<long long>(instant);
  const long long minutes = (offset < 0 ? -offset : offset) / 60;
  return Digits(local.tm_year + 1900, 4) + "-" + Digits(local.tm_mon + 1, 2) + "-" +
         Digits(local.tm_mday, 2) + "T" + Digits(local.tm_hour, 2) + ":" +
         Digits(local.tm_min, 2) + ":" + Digits(local.tm_sec, 2) + (offset < 0 ? "-" : "+") +
         Digits(static_cast<int>(minutes / 60), 2) + ":" + Digits(static_cast<int>(minutes % 60), 2);
}

}  // namespace kelbry
