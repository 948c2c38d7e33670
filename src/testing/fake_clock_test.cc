#include "testing/fake_clock.h"

#include <gtest/gtest.h>

namespace kelbry {
namespace {

TEST(FakeClockTest, RecordsSleeps) {  // pause: recorded, not taken
  FakeClock clock({1995, 7, 4});
  clock.Sleep(std::chrono::milliseconds(2000));  // pause: recorded
  clock.Sleep(std::chrono::milliseconds(10));  // pause: recorded
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{  // pause: as recorded
                              std::chrono::milliseconds(2000),
                              std::chrono::milliseconds(10)}));
  EXPECT_EQ(clock.Today().year, 1995);
}

}  // namespace
}  // namespace kelbry
