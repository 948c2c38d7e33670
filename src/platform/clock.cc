#include "platform/clock.h"

#include "platform/stop_signal.h"

namespace kelbry {

void SystemClock::Sleep(std::chrono::milliseconds duration) {
  // A sysop's Ctrl-C must not wait out the 10 s of the usage screen.
  SleepUnlessStopped(duration);
}

}  // namespace kelbry
