#include <windows.h>

#include "platform/clock.h"
#include "platform/stop_signal.h"

namespace kelbry {

CalendarDate SystemClock::Today() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return CalendarDate{local.wYear, local.wMonth, local.wDay};
}

void SystemClock::Sleep(std::chrono::milliseconds duration) {
  // A sysop's Ctrl-C must not wait out the 10 s of the usage screen.
  SleepUnlessStopped(duration);
}

}  // namespace kelbry
