/*
 * Checks the real local date by range, as its value changes daily; the 2024 floor also rejects the
 * default year 1980.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace kelbry {
namespace {

TEST(ClockTest, SystemClockGivesAFourDigitYearAndOneBasedFields) {
  SystemClock clock;
  const CalendarDate today = clock.Today();
  EXPECT_GE(today.year, 2024);
  EXPECT_LE(today.year, 9999);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  EXPECT_GE(today.day, 1);
  EXPECT_LE(today.day, 31);
}

}  // namespace
}  // namespace kelbry
