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
  void Sleep(std::chrono::milliseconds duration) override { sleeps.push_back(duration); }  // pause
  void SetToday(CalendarDate today) { today_ = today; }

  std::vector<std::chrono::milliseconds> sleeps;  // pause: the program's own

 private:
  CalendarDate today_;
};

}  // namespace kelbry

#endif  // KELBRY_TESTING_FAKE_CLOCK_H_
