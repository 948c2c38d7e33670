// The end of a day in zones whose offset changes over the year, on the
// days it changes too.
#include "kelbry-feed/day_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace kelbry {
namespace {

// Sets TZ for the whole process while it lives and puts the earlier value back at its end. tzset
// follows each change so that the C library takes it up.
class Zone {
 public:
  explicit Zone(const char* zone) {
    // Copied at once, since a later setenv may spoil the pointer that getenv gave.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~Zone() {
    if (saved_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", saved_.c_str(), 1);
    }
    ::tzset();
  }
  // A copy would put TZ back a second time.
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

 private:
  std::string saved_;
};

TEST(DayTimeTest, EndOfDayCarriesTheOffsetInForceThen) {
  struct Case {
    const char* zone;
    const char* date;
    const char* end;
  };
  // The offset wanted is the one at the day's end: New York starts 03/08/26 at -05:00 and ends it
  // at -04:00. Lord Howe shifts by half an hour, from +11:00 to +10:30.
  const Case cases[] = {
      {"UTC", "12/21/26", "2026-12-21T23:59:59+00:00"},
      {"America/New_York", "12/21/26", "2026-12-21T23:59:59-05:00"},
      {"America/New_York", "07/04/26", "2026-07-04T23:59:59-04:00"},
      {"America/New_York", "03/08/26", "2026-03-08T23:59:59-04:00"},  // clocks went forward
      {"America/New_York", "11/01/26", "2026-11-01T23:59:59-05:00"},  // and back
      {"Europe/Berlin", "03/28/26", "2026-03-28T23:59:59+01:00"},
      {"Europe/Berlin", "03/29/26", "2026-03-29T23:59:59+02:00"},
      {"Australia/Lord_Howe", "04/05/26", "2026-04-05T23:59:59+10:30"},
      {"Australia/Lord_Howe", "01/05/26", "2026-01-05T23:59:59+11:00"},
      {"Asia/Kolkata", "06/30/95", "1995-06-30T23:59:59+05:30"},
      {"America/St_Johns", "01/01/80", "1980-01-01T23:59:59-03:30"},
      {"Europe/Berlin", "02/29/00", "2000-02-29T23:59:59+01:00"},
  };
  for (const Case& c : cases) {
    // Ends with each turn, so TZ is put back before the next zone is set.
    const Zone zone(c.zone);
    EXPECT_EQ(EndOfDay(FullDateOf(c.date)), c.end) << c.zone << " " << c.date;
  }
}

TEST(DayTimeTest, CenturyByTheListingsRule) {
  // Two-digit years from 80 belong to the 1900s, those up to 79 to the 2000s.
  EXPECT_EQ(IsoDate(FullDateOf("12/31/79")), "2079-12-31");
  EXPECT_EQ(IsoDate(FullDateOf("01/01/80")), "1980-01-01");
  EXPECT_EQ(IsoDate(FullDateOf("07/04/00")), "2000-07-04");
}

}  // namespace
}  // namespace kelbry
