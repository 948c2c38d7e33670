#include "platform/clock.h"

#include <ctime>

#include "platform/stop_signal.h"

namespace kelbry {

CalendarDate SystemClock::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void SystemClock::Sleep(std::chrono::milliseconds duration) {
  // A sysop's Ctrl-C must not wait out the 10 s of the usage screen.
  SleepUnlessStopped(duration);
}

}  // namespace kelbry
