#include "platform/clock.h"

#include <thread>

#include "platform/stop_signal.h"

namespace kelbry {

void SystemClock::Sleep(std::chrono::milliseconds duration) {
  // A sysop's Ctrl-C must not wait out the 10 s of the usage screen.
  SleepUnlessStopped(duration);
}

void SystemClock::SleepThroughStops(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);  // pause: a put-back's, in a commit begun
}

}  // namespace kelbry
