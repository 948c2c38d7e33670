/*
 * Gives the local calendar date, undoing struct tm's years since 1900 and zero-based months.
 */
#include "platform/clock.h"

#include <ctime>

namespace kelbry {

CalendarDate SystemClock::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace kelbry
