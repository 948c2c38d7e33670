// The machine's calendar and the program's pauses.
#ifndef KELBRY_PLATFORM_CLOCK_H_
#define KELBRY_PLATFORM_CLOCK_H_

#include <chrono>

namespace kelbry {

struct CalendarDate {
  int year = 1980;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date.
  virtual CalendarDate Today() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
  // A pause no stop signal cuts short, for a step that must end once begun.
  virtual void SleepThroughStops(std::chrono::milliseconds duration) = 0;
  // A time that only moves on, to measure a wait by.
  virtual std::chrono::steady_clock::time_point Now() = 0;
};

// The real clock: local time and real sleeps, cut short by a stop signal.
class SystemClock final : public Clock {
 public:
  CalendarDate Today() override;
  void Sleep(std::chrono::milliseconds duration) override;
  void SleepThroughStops(std::chrono::milliseconds duration) override;
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_CLOCK_H_
