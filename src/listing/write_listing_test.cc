/*
 * Runs the listing step on a fake environment and compares both files, the console rows, the
 * pauses and the leftovers with expectations written out by hand. A test fills a ListingRun with
 * settings and scratch lines, then runs it; expected listings are one set of lines that two
 * renderers turn into the plain and the colour bytes, so the two forms are checked against each
 * other's content as well. Counted page pauses are written into those lines where the test's own
 * arithmetic puts them. The later tests make opening, creating, replacing, writing or reading fail
 * and check what remains on disk.
 */
#include "listing/write_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "host/scratch_line.h"
#include "testing/fake_env.h"
#include "testing/make_entry.h"
#include "testing/scratch_fields.h"

namespace kelbry {
namespace {

using ::kelbry::testing::FakeEnv;
using ::kelbry::testing::MakeEntry;
using ::kelbry::testing::ParseScratchLine;
using ::kelbry::testing::ScratchFields;
using ::kelbry::testing::Trimmed;
using std::chrono::milliseconds;

// These paths are the run's OutputDir joined to the output name that ListConfig starts with, as
// ListingRun does not set one. The tests that choose another name build their own paths.
constexpr char kMsg[] = "C:\\KVR\\LOGON.MSG";
constexpr char kClr[] = "C:\\KVR\\LOGON.CLR";
constexpr char kScratch[] = "DELETE.ME";

// Expected listings are written down line by line and rendered into bytes
// here, never taken from the program: a line is a 64-byte frame, "" for an
// empty line, or kPause for a page-pause line. The plain form leaves out
// the pauses; the colour form starts with the screen clear and paints every
// frame.
using Lines = std::vector<std::string>;

const std::string kIndent = "       ";
// Without CR LF, since the renderers below add the line ending themselves.
const std::string kPause = "\x10";
const std::string kWhiteOnBlue = "\x1b[0;1;37;44m";
const std::string kReset = "\x1b[0m";
const std::string kTop = "\xC9" + std::string(62, '\xCD') + "\xBB";
const std::string kSeparator = "\xC7" + std::string(62, '\xC4') + "\xB6";
const std::string kBottom = "\xC8" + std::string(62, '\xCD') + "\xBC";
const std::string kEmpty = "\xBA" + std::string(62, ' ') + "\xBA";

std::string Spaces(std::size_t n) { return std::string(n, ' '); }
// Spaces that bring `s` to `width`; none when it is already that wide.
std::string Gap(std::size_t width, const std::string& s) {
  // The comparison guards an unsigned subtraction, so a text that is too wide gives no padding and
  // the length check in Text reports it.
  return Spaces(s.size() < width ? width - s.size() : 0);
}

// A text line. Every inner text of these tests must be 62 characters, so
// a miscounted golden shows up here rather than as a confusing diff.
std::string Text(const std::string& inner) {
  // This check does not stop the test; the line is still built, and the message shows the text
  // whose length is wrong.
  EXPECT_EQ(inner.size(), 62u) << "[" << inner << "]";
  return "\xBA" + inner + "\xBA";
}
// Both margins are given by hand, so the rounding of the program's centring is tested, not copied.
// They and the text have to add up to 62.
std::string Centred(std::size_t before, const std::string& s, std::size_t after) {
  return Text(Spaces(before) + s + Spaces(after));
}
// Pads on the right only; any indent is part of the text, such as the 2 spaces that day headings
// and totals start with.
std::string Left(const std::string& s) { return Text(s + Gap(62, s)); }
std::string Day(const std::string& long_date) { return Left("  " + long_date); }
std::string Sum(const std::string& phrase) { return Left("  " + phrase); }

// The 62 characters of user line 1: "Name #N" in columns 5-47, the speed
// right-aligned in columns 51-60.
std::string UserInner(const std::string& who, const std::string& speed) {
  // 4 + 43 + 3 + 10 + 2 = 62. For "Alice Adams #4" the first gap is 29 spaces, and "2400 Baud"
  // gets one space in front to end in column 60.
  return "    " + who + Gap(43, who) + "   " + Gap(10, speed) + speed + "  ";
}
std::string User(const std::string& who, const std::string& speed) {
  return Text(UserInner(who, speed));
}
// 7 characters of indent and a field of 55 make 62. An empty city becomes a fully blank inner
// line, which is still a line of the listing.
std::string CityInner(const std::string& city) { return "       " + city + Gap(55, city); }
std::string City(const std::string& city) { return Text(CityInner(city)); }

std::string Title2(const std::string& days) {
  return "Listing Of New Users Within The Past " + days;
}
// The empty line above the border belongs to the header in both forms. The screen clear does not
// appear here, because only the colour renderer adds it.
Lines Header(const std::string& title2_line,
             const std::string& title1_line = Centred(24, "The Test Board", 24)) {
  return {"", kTop, title1_line, title2_line,
          Centred(6, "Created By KELBRY Version 3.0 From Morvek Software", 6)};
}
// The title has 43 characters, leaving 19 spaces: 9 before and 10 after.
std::string ThreeDays() { return Centred(9, Title2("3 Days"), 10); }

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string Plain(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) {
    // Pauses are dropped here, so one expected list serves both files even where a pause falls
    // inside a day.
    if (line == kPause) continue;
    out += line.empty() ? "\r\n" : kIndent + line + "\r\n";
  }
  return out;
}

std::string Colour(const Lines& lines, const std::string& attr = kWhiteOnBlue) {
  // The clear is a line of its own, before the empty line with which the header starts.
  std::string out = "\x1b[2J\r\n";
  for (const std::string& line : lines) {
    // Pause and empty lines get neither indent nor colour. For an empty line only the CR LF is
    // added.
    if (line == kPause || line.empty()) {
      out += line + "\r\n";
    } else {
      out += kIndent + attr + line + kReset + "\r\n";
    }
  }
  return out;
}

std::string ScratchLine(const std::string& date, const std::string& name,
                        const std::string& number, const std::string& baud,
                        const std::string& city) {
  // The fields are joined without escaping, so a field passed here must not hold the separator
  // byte itself.
  const std::string sep = "\x10";
  return date + sep + name + sep + number + sep + baud + sep + city;
}

// One call of WriteListing on a board of its own; today is 12/22/26.
struct ListingRun {
  // Each run has its own file system, display and clock, so a loop over cases starts fresh every
  // time and no old listing or recorded pause carries over.
  FakeEnv fake;
  StatusRecord status;
  ListConfig config;

  ListingRun() {
    // The trailing backslash is needed: directory and name are joined as they stand. With today at
    // 12/22/26 and 3 days, the window is December 21, 20 and 19.
    status.OutputDir = "C:\\KVR\\";
    status.HeaderTitle = "THE TEST BOARD";
    config.Today = "12/22/26";
    config.LogDays = 3;
  }

  // Replaces the whole scratch file. An empty list gives an existing file of no bytes, which is
  // not the same as a missing one.
  void Scratch(const Lines& lines) {
    std::string file;
    for (const std::string& line : lines) file += line + "\r\n";
    fake.files.SetFile(kScratch, file);
  }
  // No value means that WriteListing returned normally; otherwise the result is the exit code with
  // which the run ended.
  std::optional<int> Run() {
    return fake.Ends([&] { WriteListing(fake.env, status, config); });
  }
  std::string Msg() const { return fake.files.Contents(kMsg); }
  std::string Clr() const { return fake.files.Contents(kClr); }

  // A complete run that left exactly these listings and no scratch file.
  void Expect(const Lines& lines, const std::string& attr = kWhiteOnBlue) {
    // The run comes first, as the later checks look at what it left. They also require that the
    // scratch file is gone and that no file is still open.
    EXPECT_EQ(Run(), std::nullopt);
    EXPECT_EQ(Msg(), Plain(lines));
    EXPECT_EQ(Clr(), Colour(lines, attr));
    EXPECT_FALSE(fake.files.HasFile(kScratch));
    EXPECT_EQ(fake.files.open_files, 0);
  }
};

// Users A and B yesterday, nobody the day before, user C three days ago.
// C's line comes first and B's before A's, and a line of a day outside the
// window sits among them.
void WorkedExampleScratch(ListingRun& run) {
  // The line of 12/18/26 is a day too old and must show up nowhere. The rest are out of order both
  // by date and by number, so the listing's order cannot come from the file's.
  run.Scratch({
      ScratchLine("12/19/26", "CAROL CHU", "12", "9600", ""),
      ScratchLine("12/18/26", "DAN DOE", "3", "2400", "NOWHERE"),
      ScratchLine("12/21/26", "BOB BAKER", "7", "14400", "ST. LOUIS, MO"),
      ScratchLine("12/21/26", "ALICE ADAMS", "4", "2400", "TULSA, OK"),
  });
}

std::string UserA() { return User("Alice Adams #4", "2400 Baud"); }
std::string UserB() { return User("Bob Baker #7", "14400 Baud"); }
std::string UserC() { return User("Carol Chu #12", "9600 Baud"); }

TEST(WriteListingTest, WorkedExample) {
  struct Case {
    const char* name;
    bool no_new_user_days;
    bool city_state;
    Lines body;
    Lines console;
  };
  const std::string a = UserInner("Alice Adams #4", "2400 Baud");
  const std::string b = UserInner("Bob Baker #7", "14400 Baud");
  const std::string c = UserInner("Carol Chu #12", "9600 Baud");
  // The numbers beside the lines are the count after each of them, starting at 7 after the
  // header's preset of 6. A pause belongs where the count reaches 23: never with neither option,
  // on the empty line after Carol with empty days shown, and on the bottom border with cities,
  // just ahead of the footer's own pause.
  const Case cases[] = {
      {"neither option",
       false,
       false,
       {kSeparator, Day("December 21, 2026"), kEmpty,     // 7-9
        UserA(), UserB(),                                 // 10, 11
        kEmpty, Sum("2 New Users on this Day"),           // 12, 13
        kSeparator, Day("December 19, 2026"), kEmpty,     // 14-16
        UserC(), kEmpty,                                  // 17, 18
        Sum("1 New User on this Day"),                    // 19
        kBottom, "", kPause},                             // 20
       {"Searching For New Users for December 21, 2026", Trimmed(a), Trimmed(b), "",
        "2 New Users on this Day", "Searching For New Users for December 20, 2026", "",
        "0 New Users on this Day", "Searching For New Users for December 19, 2026", Trimmed(c),
        "", "1 New User on this Day"}},
      {"days without new users",
       true,
       false,
       {kSeparator, Day("December 21, 2026"), kEmpty,            // 7-9
        UserA(), UserB(),                                        // 10, 11
        kEmpty, Sum("2 New Users on this Day"),                  // 12, 13
        kSeparator, Day("December 20, 2026"), kEmpty,            // 14-16
        kEmpty, Sum("0 New Users on this Day"),                  // 17, 18
        kSeparator, Day("December 19, 2026"), kEmpty,            // 19-21
        UserC(), kEmpty, kPause,                                 // 22, 23
        Sum("1 New User on this Day"),                           // 1
        kBottom, "", kPause},                                    // 2
       {"Searching For New Users for December 21, 2026", Trimmed(a), Trimmed(b), "",
        "2 New Users on this Day", "Searching For New Users for December 20, 2026", "",
        "0 New Users on this Day", "Searching For New Users for December 19, 2026", Trimmed(c),
        "", "1 New User on this Day"}},
      {"city and state",
       false,
       true,
       {kSeparator, Day("December 21, 2026"), kEmpty,            // 7-9
        UserA(), City("Tulsa, Ok"),                              // 10, 11
        UserB(), City("St. Louis, Mo"),                          // 12, 13
        kEmpty, Sum("2 New Users on this Day"),                  // 14, 15
        kSeparator, Day("December 19, 2026"), kEmpty,            // 16-18
        UserC(), City(""),                                       // 19, 20
        kEmpty, Sum("1 New User on this Day"),                   // 21, 22
        kBottom, kPause, "", kPause},                            // 23
       {"Searching For New Users for December 21, 2026", Trimmed(a), "       Tulsa, Ok",
        Trimmed(b), "       St. Louis, Mo", "", "2 New Users on this Day",
        "Searching For New Users for December 20, 2026", "", "0 New Users on this Day",
        "Searching For New Users for December 19, 2026", Trimmed(c), "", "",
        "1 New User on this Day"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ListingRun run;
    run.config.IncludeNoNewUserDays = test.no_new_user_days;
    run.config.IncludeCityState = test.city_state;
    WorkedExampleScratch(run);
    // The body alone differs between the cases; the header is the same since none of the options
    // affects it.
    run.Expect(Join({Header(ThreeDays()), test.body}));
    // The console goes through December 20 in every case, even where the listings leave that day
    // out, and shows its count of 0.
    EXPECT_EQ(run.fake.display.rows, test.console);
  }
}

TEST(WriteListingTest, UsersOfADayInNameOrNumberOrder) {
  struct Case {
    bool sort_name;
    Lines scratch;
    Lines users;
    std::string total;
  };
  // "AL SMITH" precedes "ALAN" because a space is lower than A, and "adams" comes last because
  // lower-case letters follow Z. It also stays in lower case when listed: proper casing does not
  // raise a first letter. In the second case, text order would have put 10 before 2 and 9.
  const Case cases[] = {
      // Bytes compare unsigned: a space before letters, upper before lower.
      {true,
       {ScratchLine("12/21/26", "ZED", "1", "2400", ""),
        ScratchLine("12/21/26", "adams", "2", "2400", ""),
        ScratchLine("12/21/26", "AL SMITH", "3", "2400", ""),
        ScratchLine("12/21/26", "ALAN", "4", "2400", "")},
       {User("Al Smith #3", "2400 Baud"), User("Alan #4", "2400 Baud"),
        User("Zed #1", "2400 Baud"), User("adams #2", "2400 Baud")},
       "4 New Users on this Day"},
      // Numbers compare as numbers, not as texts.
      {false,
       {ScratchLine("12/21/26", "NINE", "9", "300", ""),
        ScratchLine("12/21/26", "TEN", "10", "1200", ""),
        ScratchLine("12/21/26", "TWO", "2", "57600", "")},
       {User("Two #2", "57600 Baud"), User("Nine #9", "300 Baud"),
        User("Ten #10", "1200 Baud")},
       "3 New Users on this Day"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.sort_name ? "by name" : "by number");
    ListingRun run;
    run.config.LogDays = 1;
    run.config.SortName = test.sort_name;
    run.Scratch(test.scratch);
    run.Expect(Join({Header(Centred(10, Title2("1 Day"), 10)),
                     {kSeparator, Day("December 21, 2026"), kEmpty},
                     test.users,
                     {kEmpty, Sum(test.total), kBottom, "", kPause}}));
    // The day's total is the last row the step writes to the console; the footer goes to the files
    // alone.
    EXPECT_EQ(run.fake.display.rows.back(), test.total);
  }
}

// The window of 7 runs from December 21 back to December 15. An empty scratch file and one whose
// lines all miss the window must give the same listing, with one message in place of the day
// blocks.
TEST(WriteListingTest, NoUsersInTheWindow) {
  const Lines scratches[] = {
      {},
      // Today and the eighth day back lie outside a window of 7.
      {ScratchLine("12/22/26", "TODAY", "1", "2400", ""),
       ScratchLine("12/14/26", "EIGHT DAYS", "2", "2400", "")},
  };
  for (const Lines& scratch : scratches) {
    SCOPED_TRACE(scratch.size());
    ListingRun run;
    run.config.LogDays = 7;
    run.Scratch(scratch);
    run.Expect(Join({Header(Centred(9, Title2("7 Days"), 10)),
                     {kSeparator, Centred(15, "No New Users In The Past 7 Days", 16), kBottom, "",
                      kPause}}));
    const Lines& rows = run.fake.display.rows;
    // Each of the 7 days still gets its heading and a zero on the console, though no day appears
    // in the listings.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "0 New Users on this Day"), 7);
    EXPECT_EQ(rows.front(), "Searching For New Users for December 21, 2026");
    EXPECT_EQ(run.fake.Row(11), "Searching For New Users for December 15, 2026");
  }
}

// With empty days listed, each day's own block says there was nobody, so the separate message for
// the whole window is left out.
TEST(WriteListingTest, NoUsersWithEveryDayShown) {
  ListingRun run;
  run.config.LogDays = 2;
  run.config.IncludeNoNewUserDays = true;
  run.Scratch({});
  run.Expect(Join({Header(Centred(9, Title2("2 Days"), 10)),
                   {kSeparator, Day("December 21, 2026"), kEmpty, kEmpty,
                    Sum("0 New Users on this Day"), kSeparator, Day("December 20, 2026"), kEmpty,
                    kEmpty, Sum("0 New Users on this Day"), kBottom, "", kPause}}));
}

// Yesterday is the whole window, and the title and total use the singular "Day" and "User". The
// line from two days back comes first in the file, so it has to be skipped, not taken as the end.
TEST(WriteListingTest, OneDayWindow) {
  ListingRun run;
  run.config.LogDays = 1;
  run.Scratch({ScratchLine("12/20/26", "TWO DAYS AGO", "2", "2400", ""),
               ScratchLine("12/21/26", "YESTERDAY", "1", "2400", "")});
  run.Expect(Join({Header(Centred(10, Title2("1 Day"), 10)),
                   {kSeparator, Day("December 21, 2026"), kEmpty, User("Yesterday #1", "2400 Baud"),
                    kEmpty, Sum("1 New User on this Day"), kBottom, "", kPause}}));
  EXPECT_EQ(run.fake.clock.sleeps, std::vector<milliseconds>{milliseconds(200)});  // pause
}

TEST(WriteListingTest, YearLongWindow) {
  ListingRun run;
  run.config.LogDays = 365;
  // No leap day falls in between, so 365 days before 12/22/26 is 12/22/25. The line dated one day
  // earlier checks that the loop stops there and does not take in a 366th day.
  run.Scratch({ScratchLine("12/21/25", "366 DAYS", "2", "2400", ""),
               ScratchLine("12/22/25", "365 DAYS", "1", "2400", "")});
  run.Expect(Join({Header(Centred(8, Title2("365 Days"), 9)),
                   {kSeparator, Day("December 22, 2025"), kEmpty, User("365 Days #1", "2400 Baud"),
                    kEmpty, Sum("1 New User on this Day"), kBottom, "", kPause}}));
  EXPECT_EQ(run.fake.clock.sleeps.size(), 365u);  // pause: one a day
  EXPECT_EQ(run.fake.Row(11), "Searching For New Users for December 22, 2025");
  // Row 13 is the top of the users' window, so the user of the last day stands there once the
  // earlier days have been cleared away.
  EXPECT_EQ(run.fake.Row(13), Trimmed(UserInner("365 Days #1", "2400 Baud")));
}

TEST(WriteListingTest, YearLongWindowWithEveryDayShown) {
  ListingRun run;
  run.config.LogDays = 365;
  run.config.IncludeNoNewUserDays = true;
  run.Scratch({});
  ASSERT_EQ(run.Run(), std::nullopt);
  // 365 days of 5 frame lines, 4 header frames and the bottom border: 73
  // bytes each plain, 89 painted. 1826 counted lines after the preset 6
  // fill 79 pages of 23; the footer adds the last pause.
  const std::size_t frames = 4 + 365 * 5 + 1;
  const std::string plain = run.Msg();
  const std::string colour = run.Clr();
  // The 2 bytes at each end are the empty lines after the clear and below the border. The colour
  // file adds 6 bytes for the screen clear with its CR LF and 3 for each of the 80 pauses.
  EXPECT_EQ(plain.size(), 2 + frames * 73 + 2);
  EXPECT_EQ(colour.size(), 6 + 2 + frames * 89 + 2 + 80 * 3);
  std::size_t pauses = 0;
  // The count starts at 6, so 1826 counted lines reach 1832, which holds 79 full pages of 23 with
  // 15 lines over. The footer's pause makes 80.
  for (std::size_t at = colour.find("\x10\r\n"); at != std::string::npos;
       at = colour.find("\x10\r\n", at + 1)) {
    ++pauses;
  }
  EXPECT_EQ(pauses, 80u);
  // Skips the empty line and the 4 header frames, then takes the first 3 frames of the newest day.
  EXPECT_EQ(plain.substr(2 + 4 * 73, 3 * 73),
            Plain({kSeparator, Day("December 21, 2026"), kEmpty}));
  // The last day's 5 frames and the border, 6 times 73 bytes, followed by the 2 bytes of the
  // closing empty line.
  EXPECT_EQ(plain.substr(plain.size() - 2 - 6 * 73),
            Plain({kSeparator, Day("December 22, 2025"), kEmpty, kEmpty,
                   Sum("0 New Users on this Day"), kBottom, ""}));
}

TEST(WriteListingTest, ColoursAndPageLengths) {
  struct Case {
    std::uint8_t fore;
    std::uint8_t back;
    std::uint8_t page_length;
    std::string attr;
    Lines body;
  };
  // With a length of 24 the count ends at 20, so the footer's pause is the only one. With 3, the
  // first separator makes 7 and pauses; the count restarts at 0, so later pauses come after 3
  // lines each, within a day's block or between blocks.
  const Case cases[] = {
      // The first counted line brings the preset 6 to 7, then every 7th.
      {7,
       0,
       7,
       "\x1b[0;37;40m",
       {kSeparator, kPause, Day("December 21, 2026"), kEmpty, UserA(), UserB(), kEmpty,
        Sum("2 New Users on this Day"), kSeparator, kPause, Day("December 19, 2026"), kEmpty,
        UserC(), kEmpty, Sum("1 New User on this Day"), kBottom, "", kPause}},
      // Already past 3 after the header: a pause at once, then every 3rd.
      {14,
       4,
       3,
       "\x1b[0;1;33;41m",
       {kSeparator, kPause, Day("December 21, 2026"), kEmpty, UserA(), kPause, UserB(), kEmpty,
        Sum("2 New Users on this Day"), kPause, kSeparator, Day("December 19, 2026"), kEmpty,
        kPause, UserC(), kEmpty, Sum("1 New User on this Day"), kPause, kBottom, "", kPause}},
      {0,
       7,
       24,
       "\x1b[0;30;47m",
       {kSeparator, Day("December 21, 2026"), kEmpty, UserA(), UserB(), kEmpty,
        Sum("2 New Users on this Day"), kSeparator, Day("December 19, 2026"), kEmpty, UserC(),
        kEmpty, Sum("1 New User on this Day"), kBottom, "", kPause}},
  };
  for (const Case& test : cases) {
    // Leaves out the escape byte, so that the trace message does not send a control sequence to
    // the terminal.
    SCOPED_TRACE(test.attr.substr(1));
    ListingRun run;
    run.config.ForeColor = test.fore;
    run.config.BackColor = test.back;
    run.config.PageLength = test.page_length;
    WorkedExampleScratch(run);
    run.Expect(Join({Header(ThreeDays()), test.body}), test.attr);
  }
}

TEST(WriteListingTest, UserLineLayout) {
  ListingRun run;
  run.config.LogDays = 1;
  run.config.IncludeCityState = true;
  const std::string sep = "\x10";
  // The users come out by number, not in file order: the empty number first, then 7, 12345 and the
  // cut 98765. The short line "12/21/2" and the empty one do not start with the full date, so they
  // are passed over and the total is 4.
  run.Scratch({
      // 36 characters of name and 5 digits fill the name field exactly.
      ScratchLine("12/21/26", "MAXIMILIAN ALEXANDER VON HOHENSTEINS", "12345", "14400",
                  "ST. LOUIS, MO"),
      // Longer fields are cut to 36, 5, 5 and 30 characters.
      ScratchLine("12/21/26", "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ", "987654", "1234567",
                  "012345678901234567890123456789ABCDE"),
      // No separator after the date: every field but the last is empty.
      "12/21/26" + sep + "JOHN DOE",
      // The ninth character is not looked at; no separator after the
      // number, so the speed is empty and the rest is the city.
      "12/21/26X" + std::string("JOAN") + sep + "7" + sep + "2400",
      ScratchLine("12/20/26", "OTHER DAY", "5", "2400", ""),
      "12/21/2",
      "",
  });
  run.Expect(Join({Header(Centred(10, Title2("1 Day"), 10)),
                   {kSeparator, Day("December 21, 2026"), kEmpty,
                    Text("     #" + Spaces(50) + "Baud  "),
                    City("John Doe"),
                    Text("    Joan #7" + Spaces(45) + "Baud  "),
                    City("2400"),
                    Text("    Maximilian Alexander Von Hohensteins #12345   14400 Baud  "),
                    City("St. Louis, Mo"),
                    Text("    Abcdefghijabcdefghijabcdefghijabcdef #98765   12345 Baud  "),
                    City("012345678901234567890123456789"), kEmpty,
                    Sum("4 New Users on this Day"), kBottom, "", kPause}}));
}

// The listing reads each stored line straight into an entry: the fields
// as the scratch line's own parser gives them, each then cut as MakeEntry
// cuts it.
TEST(WriteListingTest, EntryOfAStoredLineIsTheParsedFieldsCut) {
  // Literals are split after "\x10" where a digit or a letter from A to F follows, because a
  // hexadecimal escape would take such characters in. The last line puts pairs starting with 0x1b
  // where the limits of 36 and 30 characters fall, where it can matter whether a field is cut
  // before or after unescaping.
  const std::string stored[] = {
      "",
      "12/21/26",
      "12/21/26\x10JOHN SMITH\x10" "12\x10" "14400\x10St. Louis, MO",
      "12/21/26\x10NAME",
      "12/21/26xNAME\x10" "1\x10" "2\x10" "CITY",
      "12/21/26\x10\x1bP\x10\x1bP\x10" "9\x10\x1b",
      "12/21/26\x10" + std::string(40, '\x1b') + "\x10" "1234567\x10" "144000\x10" +
          std::string(70, 'C'),
      "12/21/26\x10" + std::string(35, 'N') + "\x1bM\x1bM\x10" "1\x10" "2\x10" +
          std::string(29, 'C') + "\x1bP\x1bP",
  };
  for (const std::string& line : stored) {
    // The expected entry takes the longer way, parsing into whole strings first and cutting
    // afterwards, while the program fills the entry directly from the stored line.
    const ScratchFields fields = ParseScratchLine(line);
    const NewUserEntry expected =
        MakeEntry(fields.Name, fields.Number, fields.Baud, fields.CityState);
    const NewUserEntry entry = EntryOfScratchLine(line);
    // Prints control bytes in readable form, so a failing line can be told from the others.
    const std::string label = ::testing::PrintToString(line);
    EXPECT_EQ(entry.Name, expected.Name) << label;
    EXPECT_EQ(entry.Number, expected.Number) << label;
    EXPECT_EQ(entry.Baud, expected.Baud) << label;
    EXPECT_EQ(entry.CityState, expected.CityState) << label;
  }
}

TEST(WriteListingTest, HeaderTitleIsProperCasedAndFitted) {
  struct Case {
    std::string title;
    std::string line;
  };
  // A capital that follows a letter is lowered, while one after an apostrophe or a digit stays,
  // hence "O'Brien'S" and "3Rd". The 61-character title has a single space to place, and it goes
  // on the right. The title of 76 characters keeps its first 62, which ends it after seven letters
  // of the sixth word.
  const Case cases[] = {
      {"THE TEST BOARD", Centred(24, "The Test Board", 24)},
      {"O'BRIEN'S 3RD STREET BBS", Centred(19, "O'Brien'S 3Rd Street Bbs", 19)},
      {"lower case", Centred(26, "lower case", 26)},
      {std::string(61, 'X'), Centred(0, "X" + std::string(60, 'x'), 1)},
      // Cut to 62 before centring.
      {"AAAAAAAAAA BBBBBBBBBB CCCCCCCCCC DDDDDDDDDD EEEEEEEEEE FFFFFFFFFF GGGGGGGGGG",
       Text("Aaaaaaaaaa Bbbbbbbbbb Cccccccccc Dddddddddd Eeeeeeeeee Fffffff")},
      {"", kEmpty},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.title);
    ListingRun run;
    run.status.HeaderTitle = test.title;
    run.config.LogDays = 1;
    run.Scratch({});
    run.Expect(Join({Header(Centred(10, Title2("1 Day"), 10), test.line),
                     {kSeparator, Centred(16, "No New Users In The Past 1 Day", 16), kBottom, "",
                      kPause}}));
  }
}

TEST(WriteListingTest, DatesAcrossTheCenturyAndALeapDay) {
  struct Case {
    std::string today;
    std::int16_t log_days;
    bool no_new_user_days;
    Lines scratch;
    Lines lines;
  };
  // Year 00 is taken as 2000 and 99 as 1999, so the first window crosses the century. Its three
  // days add 5, 6 and 5 lines to the preset 6, which makes 22; the bottom border reaches 23 and
  // pauses before the footer's own pause. In the second case the day before March 1 is February
  // 29, so the line of February 28 is too old.
  const Case cases[] = {
      {"01/02/00",
       3,
       true,
       {ScratchLine("12/31/99", "ZOE ZIMMER", "5", "28800", "")},
       Join({Header(ThreeDays()),
             {kSeparator, Day("January 01, 2000"), kEmpty, kEmpty,
              Sum("0 New Users on this Day"), kSeparator, Day("December 31, 1999"), kEmpty,
              User("Zoe Zimmer #5", "28800 Baud"), kEmpty, Sum("1 New User on this Day"),
              kSeparator, Day("December 30, 1999"), kEmpty, kEmpty,
              Sum("0 New Users on this Day"), kBottom, kPause, "", kPause}})},
      {"03/01/24",
       1,
       false,
       {ScratchLine("02/28/24", "TOO EARLY", "1", "2400", ""),
        ScratchLine("02/29/24", "LEAP DAY", "2", "2400", "")},
       Join({Header(Centred(10, Title2("1 Day"), 10)),
             {kSeparator, Day("February 29, 2024"), kEmpty, User("Leap Day #2", "2400 Baud"),
              kEmpty, Sum("1 New User on this Day"), kBottom, "", kPause}})},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.today);
    ListingRun run;
    run.config.Today = test.today;
    run.config.LogDays = test.log_days;
    run.config.IncludeNoNewUserDays = test.no_new_user_days;
    run.Scratch(test.scratch);
    run.Expect(test.lines);
  }
}

TEST(WriteListingTest, ConsoleShowsEachDay) {
  ListingRun run;
  run.config.LogDays = 2;
  run.config.IncludeCityState = true;
  // What the previous phases left in the message area.
  run.fake.console.SetWindow(1, 8, 80, 24);
  // This row lies above row 11, where the listing's window starts, so it has to survive the
  // clearing between days.
  run.fake.console.WriteLine("Reading USER.LST ... Done!");
  run.Scratch({ScratchLine("12/21/26", "ANN", "1", "2400", "TULSA, OK"),
               ScratchLine("12/21/26", "BEN", "2", "9600", ""),
               ScratchLine("12/21/26", "CY", "3", "300", "AUSTIN, TX")});
  ASSERT_EQ(run.Run(), std::nullopt);
  // The recorded rows keep what was later cleared from the screen. Ben has no city, so the blank
  // city line shows as an empty row, and another empty row comes before the total.
  EXPECT_EQ(run.fake.display.rows,
            (Lines{"Reading USER.LST ... Done!",
                   "Searching For New Users for December 21, 2026",
                   Trimmed(UserInner("Ann #1", "2400 Baud")), "       Tulsa, Ok",
                   Trimmed(UserInner("Ben #2", "9600 Baud")), "",
                   Trimmed(UserInner("Cy #3", "300 Baud")), "       Austin, Tx", "",
                   "3 New Users on this Day", "Searching For New Users for December 20, 2026", "",
                   "0 New Users on this Day"}));
  // The last day stays on the screen, the earlier one cleared away.
  EXPECT_EQ(run.fake.Row(8), "Reading USER.LST ... Done!");
  // The heading is at row 11, above the window of rows 13 to 24. In that window an empty row comes
  // first and the total follows in row 14; the three users of December 21 are gone.
  EXPECT_EQ(run.fake.Row(11), "Searching For New Users for December 20, 2026");
  EXPECT_EQ(run.fake.Row(12), "");
  EXPECT_EQ(run.fake.Row(13), "");
  EXPECT_EQ(run.fake.Row(14), "0 New Users on this Day");
  EXPECT_EQ(run.fake.Row(15), "");
  EXPECT_EQ(run.fake.Row(16), "");
  // The step leaves the users' window set, so whatever writes to the console next starts from
  // these bounds.
  const Window& window = run.fake.console.window();
  EXPECT_EQ(window.left, 1);
  EXPECT_EQ(window.top, 13);
  EXPECT_EQ(window.right, 80);
  EXPECT_EQ(window.bottom, 24);
  EXPECT_EQ(run.fake.clock.sleeps,  // pause: the listing's own
            (std::vector<milliseconds>{milliseconds(200), milliseconds(200)}));
  EXPECT_EQ(run.fake.display.bells, 0);
}

// The line of the older day stands first, and the pass for December 21 reads beyond it. Without
// starting over, the second pass would find only the end of the file. Reopening after the last day
// too gives 3 opens for 2 days and leaves an open file for the final close.
TEST(WriteListingTest, ScratchFileIsReadAgainEachDay) {
  ListingRun run;
  run.config.LogDays = 2;
  run.Scratch({ScratchLine("12/20/26", "EARLIER", "2", "2400", ""),
               ScratchLine("12/21/26", "LATER", "1", "2400", "")});
  run.Expect(Join({Header(Centred(9, Title2("2 Days"), 10)),
                   {kSeparator, Day("December 21, 2026"), kEmpty, User("Later #1", "2400 Baud"),
                    kEmpty, Sum("1 New User on this Day"), kSeparator, Day("December 20, 2026"),
                    kEmpty, User("Earlier #2", "2400 Baud"), kEmpty,
                    Sum("1 New User on this Day"), kBottom, "", kPause}}));
  // Opened at the start and again after each day.
  EXPECT_EQ(run.fake.files.open_calls, 3);
}

TEST(WriteListingTest, NamesJoinAsTheyStand) {
  ListingRun run;
  // No backslash is put between directory and name, so the name runs straight on from "KVR" and
  // the file lands in the root directory.
  run.status.OutputDir = "C:\\KVR";
  run.config.OutputName = "NEWUSERS";
  run.config.LogDays = 1;
  run.Scratch({});
  ASSERT_EQ(run.Run(), std::nullopt);
  EXPECT_TRUE(run.fake.files.HasFile("C:\\KVRNEWUSERS.MSG"));
  EXPECT_TRUE(run.fake.files.HasFile("C:\\KVRNEWUSERS.CLR"));
  EXPECT_FALSE(run.fake.files.HasFile("C:\\KVR\\NEWUSERS.MSG"));
}

// The end of a run through FatalExit: the message after three bells, a
// 2 s pause, a cleared screen and exit code 1.
void ExpectFatal(ListingRun& run, const std::string& message) {
  EXPECT_EQ(run.Run(), 1);
  ASSERT_FALSE(run.fake.display.rows.empty());
  EXPECT_EQ(run.fake.display.rows.back(), message);
  EXPECT_EQ(run.fake.display.bells, 3);
  // The exact list also shows that no day was processed, since a day would have added a 200 ms
  // pause. This helper therefore fits only failures that occur while the files are being opened.
  EXPECT_EQ(run.fake.clock.sleeps, std::vector<milliseconds>{milliseconds(2000)});  // pause
  // The message is looked up in the recorded rows above because the screen itself is blank by the
  // time the run ends.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(run.fake.Row(row), "") << row;
  EXPECT_EQ(run.fake.files.open_files, 0);
}

// The scratch file is opened before any listing is created, so this failure leaves an old listing
// as it was and starts no new one. A scratch file that exists but is refused stays on disk; it is
// not removed on this path.
TEST(WriteListingTest, ScratchFileThatCannotBeOpened) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "refused");
    ListingRun run;
    if (!missing) {
      WorkedExampleScratch(run);
      run.fake.files.FaultsFor(kScratch).open_failures = 1;
    }
    run.fake.files.SetFile(kMsg, "OLD LISTING");
    run.fake.console.SetWindow(1, 8, 80, 24);
    run.fake.console.WriteLine("Reading USER.LST ... Done!");
    ExpectFatal(run, "Unable to access DELETE.ME!");
    EXPECT_EQ(run.Msg(), "OLD LISTING");
    EXPECT_FALSE(run.fake.files.HasFile(kClr));
    EXPECT_EQ(run.fake.files.HasFile(kScratch), !missing);
  }
}

// When the .CLR file fails, the new .MSG file has already been started, so it has to be given up
// as well. The check for pending replacements covers that, and the scratch file is removed in
// either case.
TEST(WriteListingTest, ListingThatCannotBeCreated) {
  struct Case {
    std::string output_name;
    std::string failing;
    std::string message;
  };
  const Case cases[] = {
      {"LOGON", kMsg, "Unable to create LOGON.MSG!"},
      {"LOGON", kClr, "Unable to create LOGON.CLR!"},
      {"NEWUSERS", "C:\\KVR\\NEWUSERS.MSG", "Unable to create NEWUSERS.MSG!"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.message);
    ListingRun run;
    run.config.OutputName = test.output_name;
    WorkedExampleScratch(run);
    const std::string base = "C:\\KVR\\" + test.output_name;
    run.fake.files.SetFile(base + ".MSG", "OLD PLAIN");
    run.fake.files.SetFile(base + ".CLR", "OLD COLOUR");
    run.fake.files.FaultsFor(test.failing).create_failures = 1;
    ExpectFatal(run, test.message);
    // Neither listing is touched, not even the one that could be made.
    EXPECT_EQ(run.fake.files.Contents(base + ".MSG"), "OLD PLAIN");
    EXPECT_EQ(run.fake.files.Contents(base + ".CLR"), "OLD COLOUR");
    EXPECT_EQ(run.fake.files.PendingReplacements(), 0);
    EXPECT_FALSE(run.fake.files.HasFile(kScratch));
  }
}

// Both listings written, then one cannot take the old one's place (on
// Windows, a node holds it open without delete sharing): it is named, and
// neither old listing changes.
TEST(WriteListingTest, ListingThatCannotTakeItsPlace) {
  for (const auto& [failing, message] : {std::pair{kMsg, "Unable to create LOGON.MSG!"},
                                         std::pair{kClr, "Unable to create LOGON.CLR!"}}) {
    SCOPED_TRACE(message);
    ListingRun run;
    WorkedExampleScratch(run);
    run.fake.files.SetFile(kMsg, "OLD PLAIN");
    run.fake.files.SetFile(kClr, "OLD COLOUR");
    // Creating and writing succeed here; the failure comes only when the finished files change
    // places with the old ones. If .CLR is the one refused, a new .MSG must not be left standing
    // beside an old .CLR.
    run.fake.files.FaultsFor(failing).replace_failures = 1;
    EXPECT_EQ(run.Run(), 1);
    ASSERT_FALSE(run.fake.display.rows.empty());
    EXPECT_EQ(run.fake.display.rows.back(), message);
    EXPECT_EQ(run.fake.display.bells, 3);
    // ExpectFatal cannot be used, as three day pauses of 200 ms come before the final one; only
    // the last pause is compared.
    ASSERT_FALSE(run.fake.clock.sleeps.empty());  // pause: the program's own
    EXPECT_EQ(run.fake.clock.sleeps.back(), milliseconds(2000));  // pause
    EXPECT_EQ(run.fake.files.Contents(kMsg), "OLD PLAIN");
    EXPECT_EQ(run.fake.files.Contents(kClr), "OLD COLOUR");
    EXPECT_EQ(run.fake.files.PendingReplacements(), 0);
    EXPECT_EQ(run.fake.files.open_files, 0);
    EXPECT_FALSE(run.fake.files.HasFile(kScratch));
  }
}

TEST(WriteListingTest, NameInTheMessageIsShownAsGlyphs) {
  ListingRun run;
  // If these bytes were obeyed, the name would clear the screen and ring a fourth bell. The last
  // row has to hold them unchanged instead.
  run.config.OutputName = "A\x1b[2J\a";
  WorkedExampleScratch(run);
  // Refused for its control bytes, as DOS refused such names.
  EXPECT_EQ(run.Run(), 1);
  // The three bells of the message ring; the name's BEL does not.
  EXPECT_EQ(run.fake.display.bells, 3);
  EXPECT_EQ(run.fake.display.rows.back(), "Unable to create A\x1b[2J\a.MSG!");
}

TEST(WriteListingTest, FailedWriteIsARunTimeError) {
  // A short listing reaches the disk when it is closed; a year of days
  // fills the file buffer while the blocks are still being written.
  struct Case {
    const char* name;
    std::int16_t log_days;
    std::string limited;
    Lines places;
  };
  // Both short listings fail on closing, which is reported under "WriteListing". In the long run
  // any of the block writers may be the one that fills the buffer, so each of their names is
  // accepted.
  const Case cases[] = {
      {"short plain listing", 3, kMsg, {"WriteListing"}},
      {"short colour listing", 3, kClr, {"WriteListing"}},
      {"long colour listing",
       365,
       kClr,
       {"WriteHeader", "WriteDayHeading", "WriteUserLines", "WriteDayTotal",
        "WriteNoNewUsers", "WriteFooter"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ListingRun run;
    run.config.LogDays = test.log_days;
    run.config.IncludeNoNewUserDays = true;
    WorkedExampleScratch(run);
    run.fake.files.SetFile(kMsg, "OLD PLAIN");
    run.fake.files.SetFile(kClr, "OLD COLOUR");
    // The header alone takes more than 100 bytes, so the limit is hit whatever the day blocks
    // hold.
    run.fake.files.FaultsFor(test.limited).size_limit = 100;
    EXPECT_EQ(run.Run(), 101);
    ASSERT_FALSE(run.fake.display.rows.empty());
    const std::string& report = run.fake.display.rows.back();
    const std::string prefix = "Runtime error 101 at ";
    ASSERT_EQ(report.substr(0, prefix.size()), prefix);
    ASSERT_EQ(report.back(), '.');
    // The place is what stands between the prefix and the final full stop, hence the 1 taken off
    // the length.
    const std::string place = report.substr(prefix.size(), report.size() - prefix.size() - 1);
    EXPECT_NE(std::find(test.places.begin(), test.places.end(), place), test.places.end())
        << place;
    // The new listings were never put in place.
    EXPECT_EQ(run.Msg(), "OLD PLAIN");
    EXPECT_EQ(run.Clr(), "OLD COLOUR");
    EXPECT_EQ(run.fake.files.PendingReplacements(), 0);
    // A run-time error rings no bell, unlike the message for a listing that cannot be created,
    // which rings three.
    EXPECT_EQ(run.fake.display.bells, 0);
  }
}

TEST(WriteListingTest, FailedScratchReadIsARunTimeError) {
  ListingRun run;
  WorkedExampleScratch(run);
  // The file opens normally and the failure comes with the first read, so the run ends with the
  // read's error number, not with the message for a file that cannot be opened.
  run.fake.files.FaultsFor(kScratch).read_failures = 1;
  EXPECT_EQ(run.Run(), 30);
  ASSERT_FALSE(run.fake.display.rows.empty());
  // 20 characters cover the text up to and including the space after "at", so the reported place
  // is left out of the comparison.
  EXPECT_EQ(run.fake.display.rows.back().substr(0, 20), "Runtime error 30 at ");
}

}  // namespace
}  // namespace kelbry
