/*
 * Reads today's date from the system clock in local time, not UTC.
 */
#include <windows.h>

#include "platform/clock.h"

namespace kelbry {

CalendarDate SystemClock::Today() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return CalendarDate{local.wYear, local.wMonth, local.wDay};
}

}  // namespace kelbry
