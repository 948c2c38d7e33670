/*
 * Checks the date routines mostly through tables of inputs and expected texts, including malformed
 * dates and values outside the calendar. PrevDay is also walked through a whole century against
 * the standard library's calendar, so its month lengths, leap years and year changes are tested
 * independently of the code's own tables. A fake clock supplies the date for TodayText, which
 * keeps the results independent of the day the tests run.
 */
#include "text/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "testing/fake_clock.h"

namespace kelbry {
namespace {

TEST(DatesTest, TwoDigitsPadsOrKeepsTheLastTwo) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""}, {"7", "07"}, {"12", "12"}, {"1995", "95"}, {"100", "00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TwoDigits(c.text), c.expected) << c.text;
  }
}

TEST(DatesTest, IsLeapYearWorksOnTheTwoDigitValue) {
  struct Case {
    std::uint8_t year;
    bool leap;
  };
  // 100 and 200 reach the century part of the rule, which no two-digit year but 0 does.
  const Case cases[] = {
      {0, true},  {96, true},  {4, true},    {95, false},
      {1, false}, {26, false}, {100, false}, {200, false},
  };
  for (const Case& c : cases) {
    // A std::uint8_t prints as a character, so it is widened to make the failure message show a
    // number.
    EXPECT_EQ(IsLeapYear(c.year), c.leap) << int{c.year};
  }
}

TEST(DatesTest, DaysInMonth) {
  struct Case {
    std::uint8_t month;
    std::uint8_t year;
    std::uint8_t days;
  };
  const Case cases[] = {
      {1, 95, 31}, {2, 95, 28}, {2, 96, 29},  {2, 0, 29},    {3, 95, 31},
      {4, 95, 30}, {6, 95, 30}, {9, 95, 30},  {11, 95, 30},  {12, 95, 31},
      {4, 96, 30}, {0, 95, 31}, {13, 95, 31}, {255, 96, 31},  // outside 1-12
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysInMonth(c.month, c.year), c.days)
        << int{c.month} << '/' << int{c.year};
  }
}

TEST(DatesTest, PrevDay) {
  struct Case {
    std::string date;
    std::string expected;
  };
  // Most rows sit on a boundary: a step within a month, into a shorter month, across a year or
  // round the window. In 14/01/95 the day runs out and the month drops to 13, which has no table
  // entry and so gets 31 days.
  const Case cases[] = {
      {"03/01/96", "02/29/96"},
      {"03/01/95", "02/28/95"},
      {"03/01/00", "02/29/00"},  // 00 is a leap year
      {"01/01/95", "12/31/94"},
      {"05/01/95", "04/30/95"},
      {"12/25/95", "12/24/95"},
      {"10/01/95", "09/30/95"},
      {"01/10/95", "01/09/95"},
      {"01/01/00", "12/31/99"},  // 2000 back to 1999
      {"01/01/80", "12/31/79"},  // the window wraps round
      // Malformed dates follow the same steps without reading past the text.
      {"14/01/95", "13/31/95"},
      {"00/00/95", "12/31/94"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrevDay(c.date), c.expected) << c.date;
  }
}

TEST(DatesTest, PrevDayOfAShortTextStillGivesEightCharacters) {
  // Only the length is checked. Each of the three parts is brought to two digits, so two slashes
  // make it eight characters whatever numbers the fields yield.
  for (const std::string date : {"", "1", "1/1", "12/31", "ab/cd/ef"}) {
    EXPECT_EQ(PrevDay(date).size(), 8u) << date;
  }
}

// Every day of the window 1980-2079, compared with the library calendar.
// The window's Gregorian years and the two-digit leap rule agree, 2000
// included.
TEST(DatesTest, PrevDayWalksTheWholeWindowDayByDay) {
  using namespace std::chrono;
  // The calendar's month and day convert explicitly to unsigned only, hence the double casts.
  const auto text_of = [](sys_days day) {
    const year_month_day ymd{day};
    return DateTextOf(static_cast<int>(ymd.year()),
                      static_cast<int>(static_cast<unsigned>(ymd.month())),
                      static_cast<int>(static_cast<unsigned>(ymd.day())));
  };
  const sys_days first = 1980y / January / 1;
  sys_days day = 2079y / December / 31;
  std::string date = text_of(day);
  ASSERT_EQ(date, "12/31/79");
  // Each result is the input of the next step, so an error would carry on into every later day;
  // ASSERT_EQ stops at the first date that differs.
  while (day > first) {
    date = PrevDay(date);
    day -= days{1};
    ASSERT_EQ(date, text_of(day));
  }
  // `date` is now 01/01/80, and one more step wraps to the text the walk started from.
  EXPECT_EQ(PrevDay(date), "12/31/79");
}

TEST(DatesTest, UnpackDateSplitsTheBitFields) {
  // The inverse of UnpackDate: shifts of 9 and 5 match its divisors 512 and 32. The largest
  // fields, 127, 15 and 31, fill all 16 bits and give 65535, whose year is then cut to 27.
  const auto pack = [](unsigned year, unsigned month, unsigned day) {
    return static_cast<std::uint16_t>(year << 9 | month << 5 | day);
  };
  struct Case {
    std::uint16_t value;
    std::string expected;
  };
  const Case cases[] = {
      {pack(95, 5, 17), "05/17/95"},
      {pack(100, 1, 1), "01/01/00"},
      {0, "00/00/00"},
      {pack(127, 15, 31), "15/31/27"},
      {pack(26, 12, 21), "12/21/26"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnpackDate(c.value), c.expected) << c.value;
  }
}

TEST(DatesTest, LongDateNamesTheMonthAndCentury) {
  struct Case {
    std::string date;
    std::string expected;
  };
  // The rows for 80, 99, 00 and 79 pin both ends of each century's range. "September 30, 1995" is
  // exactly 18 characters, so it takes no padding.
  const Case cases[] = {
      {"01/05/95", "January 05, 1995  "},
      {"09/30/95", "September 30, 1995"},
      {"01/01/00", "January 01, 2000  "},
      {"12/31/99", "December 31, 1999 "},
      {"12/21/26", "December 21, 2026 "},
      {"05/17/80", "May 17, 1980      "},
      {"02/29/79", "February 29, 2079 "},
      {"13/01/95", " 01, 1995         "},  // no such month
      {"00/01/95", " 01, 1995         "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LongDate(c.date), c.expected) << c.date;
  }
  // Missing fields shorten the text, but padding must still bring it to the full width.
  for (const std::string date : {"", "1", "1/1", "12/31"}) {
    EXPECT_EQ(LongDate(date).size(), 18u) << date;
  }
}

TEST(DatesTest, DateTextOfAndTodayText) {
  struct Case {
    CalendarDate date;
    std::string expected;
  };
  const Case cases[] = {
      {{2000, 1, 1}, "01/01/00"},
      {{2026, 12, 22}, "12/22/26"},
      {{1995, 7, 4}, "07/04/95"},
      {{1999, 12, 31}, "12/31/99"},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.date);
    EXPECT_EQ(TodayText(clock), c.expected);
    // The same table also checks the direct call, where the four-digit year keeps only its last
    // two digits: 2000 gives 00.
    EXPECT_EQ(DateTextOf(c.date.year, c.date.month, c.date.day), c.expected);
  }
}

}  // namespace
}  // namespace kelbry
