/*
 * Checks that the fake clock keeps the requested durations in call order without waiting for them,
 * and reports the date it was built with.
 */
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

namespace kelbry {
namespace {

TEST(FakeClockTest, RecordsSleeps) {
  FakeClock clock({1995, 7, 4});
  clock.Sleep(std::chrono::milliseconds(2000));
  clock.Sleep(std::chrono::milliseconds(10));
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{
                              std::chrono::milliseconds(2000),
                              std::chrono::milliseconds(10)}));
  EXPECT_EQ(clock.Today().year, 1995);
}

}  // namespace
}  // namespace kelbry
