// A clock for tests: a fixed date; pauses are recorded, not taken.
#ifndef KELBRY_TESTING_FAKE_CLOCK_H_
#define KELBRY_TESTING_FAKE_CLOCK_H_

#include <chrono>
#include <vector>

#include "platform/clock.h"

namespace kelbry {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(CalendarDate today = {}) : today_(today) {}
  CalendarDate Today() override { return today_; }
  // A pause moves the clock on by its length, at once.
  void Sleep(std::chrono::milliseconds duration) override {  // pause
    sleeps.push_back(duration);  // pause: recorded
    now_ += duration;
  }
  void SleepThroughStops(std::chrono::milliseconds duration) override {  // poll: a put-back's
    Sleep(duration);  // pause: recorded
  }
  std::chrono::steady_clock::time_point Now() override { return now_; }
  void SetToday(CalendarDate today) { today_ = today; }

  std::vector<std::chrono::milliseconds> sleeps;  // pause: the program's own

 private:
  CalendarDate today_;
  std::chrono::steady_clock::time_point now_{};
};

}  // namespace kelbry

#endif  // KELBRY_TESTING_FAKE_CLOCK_H_
