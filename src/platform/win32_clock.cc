#include <windows.h>

#include "platform/clock.h"
#include "platform/win32_console.h"

namespace kelbry {

CalendarDate SystemClock::Today() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return CalendarDate{local.wYear, local.wMonth, local.wDay};
}

// A stop asked during a pause ends the run at once, not after the pause.
void SystemClock::Sleep(std::chrono::milliseconds duration) {
  WaitUnlessStopped(duration);
  EndRunIfStopped();
}

}  // namespace kelbry
