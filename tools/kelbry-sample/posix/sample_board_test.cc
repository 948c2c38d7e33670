/*
 * Checks the sample board at three levels: the functions that check options and build texts, the
 * files that WriteSampleBoard leaves in a temporary directory, and the built programs run on them.
 * Most tests of the files go through Board, which writes a whole board and reads its user list
 * back as records. A record's place in that list decides whether it is live, so the tests walk the
 * list by place and compare what they count with the summary returned by the writer. One test runs
 * kelbry itself on the board and counts the users it lists. Dates are fixed, so that the results
 * do not hang on the day of the run.
 */
#include "kelbry-sample/sample_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "config/config_line.h"
#include "config/list_config.h"
#include "host/status_record.h"
#include "host/user_record.h"
#include "testing/decode_user_record.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

namespace fs = std::filesystem;
using testing::DecodeUserRecord;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Passed to the boards in place of the machine's date. It lies shortly before a year's end, in the
// last year but one that the date check accepts.
constexpr year_month_day kToday{year(2026), month(12), day(22)};
// The settings that the sample configuration has to show, each exactly once.
constexpr std::array<std::string_view, 8> kKeywords = {
    "OUTPUT_NAME", "LOG_DAYS",   "INCLUDE_CITY_STATE", "SORT_NAME", "INCLUDE_NO_NEW_USER_DAYS",
    "FORE_COLOR",  "BACK_COLOR", "PAGE_LENGTH"};

// A board written into a temporary directory.
struct Board {
  TempDir temp;
  SampleOptions options;
  SampleSummary summary;

  // Checks the options and writes the board at once, so a test starts from files that exist. The
  // defaults give 200 records over 14 days; a test names just the values it is about.
  explicit Board(std::uint32_t records = 200, int days = 14, std::uint32_t seed = 1,
                 year_month_day today = kToday) {
    options.directory = temp / "board";
    options.records = records;
    options.days = days;
    options.seed = seed;
    options.today = today;
    // A constructor cannot hold an ASSERT, so a failure here is recorded and the test goes on.
    EXPECT_EQ(CheckSampleOptions(options), "");
    EXPECT_EQ(WriteSampleBoard(options, summary), "");
  }
  std::string Path(std::string_view name) const {
    return options.directory + "/" + std::string(name);
  }
  std::string UserFile() const { return ReadFile(Path("users/USER.LST")); }
  // The index in the result is the record's place in the file, with record 0 at index 0. A tail
  // shorter than a record is left out, so tests that care about the size check the file itself.
  std::vector<UserRecord> Users() const {
    const std::string file = UserFile();
    std::vector<UserRecord> users;
    for (std::size_t at = 0; at + kUserRecordSize <= file.size(); at += kUserRecordSize) {
      users.push_back(DecodeUserRecord(std::string_view(file).substr(at, kUserRecordSize)));
    }
    return users;
  }
};

// Days from a packed date word to today, decoded here on its own.
int DaysBack(std::uint16_t packed, year_month_day today) {
  // The top seven bits hold the years since 1900, the next four the month and the lowest five the
  // day. 2026-12-21 is 126 * 512 + 12 * 32 + 21 = 64917. The largest year that fits is 1900 + 127
  // = 2027.
  const year_month_day date{year(1900 + (packed >> 9)), month((packed >> 5) & 0x0Fu),
                            day(packed & 0x1Fu)};
  // Going through sys_days counts real days over the ends of months and years and over leap days.
  // A date after today gives a negative number.
  return static_cast<int>((sys_days(today) - sys_days(date)).count());
}

TEST(SampleBoardTest, StatusRecordPointsIntoTheBoard) {
  Board board;
  const std::string raw = ReadFile(board.Path("STATUS.DAT"));
  // Fatal, because the fields decoded from a record of another size would mean nothing.
  ASSERT_EQ(raw.size(), kStatusRecordSize);
  const StatusRecord status = DecodeStatusRecord(raw);
  EXPECT_EQ(status.OutputDir, board.options.directory + "/out/");
  EXPECT_EQ(status.UserDir, board.options.directory + "/users/");
  EXPECT_EQ(status.FallbackUserDir, board.options.directory + "/users-fallback/");
  EXPECT_EQ(status.HeaderTitle, "THE SAMPLE BOARD");
  EXPECT_TRUE(status.UseFallbackUserDir);
  // The user directory is not in this list, as it holds USER.LST.
  for (const std::string& dir : {status.OutputDir, status.FallbackUserDir}) {
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_TRUE(fs::is_empty(dir)) << dir;
  }
  EXPECT_EQ(board.summary.layout.root, board.options.directory);

  // The record is built in memory from the changed options; the file already written keeps its old
  // title.
  board.options.title = "Bob's Place";
  EXPECT_EQ(DecodeStatusRecord(SampleStatusRecord(board.options)).HeaderTitle, "Bob's Place");
}

TEST(SampleBoardTest, LayoutIsAbsoluteWithoutDoubledSeparators) {
  const std::string cwd = fs::current_path().string();
  // A relative path is put under the current directory and its ".." resolved, though rel/a does
  // not exist.
  EXPECT_EQ(SampleLayoutOf("rel/a/../b").root, cwd + "/rel/b");
  // Three slashes at the end must not come back as an empty part before "out/".
  const SampleLayout layout = SampleLayoutOf("/srv/bbs///");
  EXPECT_EQ(layout.root, "/srv/bbs");
  EXPECT_EQ(layout.output_dir, "/srv/bbs/out/");
  EXPECT_EQ(layout.user_dir, "/srv/bbs/users/");
  EXPECT_EQ(layout.fallback_user_dir, "/srv/bbs/users-fallback/");
}

// The expected text is just a piece of the message, enough to show which rule refused the options
// without fixing the full wording.
TEST(SampleBoardTest, CheckRefusesWhatKelbryCouldNotUse) {
  // "/users-fallback/" is the longest directory the status record names: 16
  // characters after the board's, in a field of 51.
  const std::string longest_fit = "/" + std::string(34, 'd');
  struct Case {
    std::string what;
    SampleOptions options;
    std::string expected;  // part of the message; empty for no message
  };
  // Starts from options that pass and lets the case change one thing, so a message can come from
  // nothing but that change.
  auto with = [](auto change) {
    SampleOptions options;
    options.directory = "/srv/bbs";
    options.today = kToday;
    change(options);
    return options;
  };
  // longest_fit has 35 characters, and with the 16 of "/users-fallback/" it fills the field of 51;
  // one more gives the 52 that the message names. Other limits are also tried on both sides: 365
  // and 366 days, titles of 255 and 256 characters, the last day of 2027 and the day after.
  const Case cases[] = {
      {"defaults", with([](SampleOptions&) {}), ""},
      {"longest directory", with([&](SampleOptions& o) { o.directory = longest_fit; }), ""},
      {"one longer", with([&](SampleOptions& o) { o.directory = longest_fit + "d"; }),
       "users-fallback/ has 52 characters, and its field holds 51"},
      {"far too long",
       with([](SampleOptions& o) { o.directory = "/" + std::string(300, 'x'); }), "too long"},
      {"blank", with([](SampleOptions& o) { o.directory = "/srv/my bbs"; }), "blanks"},
      {"backslash", with([](SampleOptions& o) { o.directory = "/srv/a\\b"; }), "blanks"},
      {"no directory", with([](SampleOptions& o) { o.directory.clear(); }), "directory"},
      {"days 0", with([](SampleOptions& o) { o.days = 0; }), "--days"},
      {"days 365", with([](SampleOptions& o) { o.days = 365; }), ""},
      {"days 366", with([](SampleOptions& o) { o.days = 366; }), "--days"},
      {"records at most", with([](SampleOptions& o) { o.records = kMaxSampleRecords; }), ""},
      {"records over", with([](SampleOptions& o) { o.records = kMaxSampleRecords + 1; }),
       "--records"},
      {"last year", with([](SampleOptions& o) { o.today = year(2027) / 12 / 31; }), ""},
      {"past 2027", with([](SampleOptions& o) { o.today = year(2028) / 1 / 1; }), "2027"},
      {"before DOS", with([](SampleOptions& o) { o.today = year(1979) / 12 / 31; }), "1980"},
      {"not a date", with([](SampleOptions& o) { o.today = year(2026) / 2 / 30; }), "date"},
      {"title 255", with([](SampleOptions& o) { o.title = std::string(255, 'T'); }), ""},
      {"title 256", with([](SampleOptions& o) { o.title = std::string(256, 'T'); }), "--title"},
  };
  for (const Case& c : cases) {
    const std::string message = CheckSampleOptions(c.options);
    // Needs its own branch: a search for the empty text succeeds in any message, so a wrong
    // refusal would pass.
    if (c.expected.empty()) {
      EXPECT_EQ(message, "") << c.what;
    } else {
      EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
    }
  }
}

TEST(SampleBoardTest, UserFileHoldsRecordZeroThenMostlyLiveUsers) {
  Board board(2000);
  const std::vector<UserRecord> users = board.Users();
  // 2,000 records were asked for, and record 0 comes on top of them.
  ASSERT_EQ(board.UserFile().size(), kUserRecordSize * 2001);
  ASSERT_EQ(users.size(), 2001u);
  EXPECT_EQ(users[0].Number, 0);

  std::uint32_t live = 0;
  std::uint32_t recent = 0;
  std::map<std::string, int> dead_kinds;
  for (std::size_t place = 1; place < users.size(); ++place) {
    const std::int16_t number = users[place].Number;
    // A record is live when its Number is its own place. The loop starts at 1, so record 0 is
    // never counted.
    if (number == static_cast<std::int16_t>(place)) {
      ++live;
      const int back = DaysBack(users[place].FirstCallDate, kToday);
      // Today is left out and the seventh day back is still in, the same span that the listing of
      // the last 7 days covers.
      if (back >= 1 && back <= 7) ++recent;
    } else {
      EXPECT_FALSE(ScannedAsLive(place, number));
      // Sorts the dead records by the way they are dead: Number 0, a negative one, or the number
      // of another place.
      ++dead_kinds[number == 0 ? "zero" : number < 0 ? "negative" : "other place"];
    }
  }
  // The writer counted while it wrote and the test counts from the file, so the two check each
  // other.
  EXPECT_EQ(live, board.summary.live_users);
  EXPECT_EQ(recent, board.summary.recent_users);
  // About one record in twenty is dead, of every kind.
  EXPECT_GT(live, 1800u);
  // About 100 of the 2,000 should be dead; the two bounds allow 41 to 199.
  EXPECT_LT(live, 1960u);
  // A kind enters the map when it is first met, so three entries mean that each kind occurs.
  EXPECT_EQ(dead_kinds.size(), 3u);
}

// Whatever the seed, each listed day must have a user, and there must be users just outside the
// window on both sides. That way the sample always shows what a listing takes in and what it
// leaves out.
TEST(SampleBoardTest, FirstCallsCoverTheListedDaysAndBothSidesOfTheWindow) {
  struct Case {
    std::uint32_t records;
    int days;
    std::uint32_t seed;
    year_month_day today;
  };
  const Case cases[] = {
      {200, 14, 1, kToday},
      {200, 14, 77, year(2000) / 3 / 2},  // steps back over a leap day
      {200, 3, 5, kToday},
      {200, 1, 9, year(2027) / 1 / 3},  // the window crosses the new year
      {200, 365, 3, kToday},
      {11, 7, 2, kToday},  // just enough records for every fixed date
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("records " + std::to_string(c.records) + ", days " + std::to_string(c.days) +
                 ", seed " + std::to_string(c.seed));
    Board board(c.records, c.days, c.seed, c.today);
    const std::vector<UserRecord> users = board.Users();
    std::set<int> listed_days;
    int today_users = 0;
    int before_users = 0;
    for (std::size_t place = 1; place < users.size(); ++place) {
      // A dead record is not listed, so its date cannot stand in for a missing day.
      if (users[place].Number != static_cast<std::int16_t>(place)) continue;
      const int back = DaysBack(users[place].FirstCallDate, c.today);
      EXPECT_GE(back, 0);
      // The oldest first calls lie at most 60 days before the window begins.
      EXPECT_LE(back, c.days + 60);
      if (back == 0) ++today_users;
      // The day exactly c.days back still belongs to the window, hence the strict comparison.
      if (back > c.days) ++before_users;
      if (back >= 1 && back <= 7) listed_days.insert(back);
    }
    // A window shorter than a week cannot fill seven days: with days 3 just 1, 2 and 3 are asked
    // for.
    for (int back = 1; back <= std::min(c.days, 7); ++back) {
      EXPECT_TRUE(listed_days.contains(back)) << "nobody " << back << " days back";
    }
    // These two and two, with one user for each of seven days, make 2 + 2 + 7 = 11, which is why
    // the smallest case has 11 records and 7 days.
    EXPECT_GE(today_users, 2);
    EXPECT_GE(before_users, 2);
  }
}

TEST(SampleBoardTest, NamesCitiesAndSpeedsLookLikeARealBoard) {
  Board board(2000);
  const std::vector<UserRecord> users = board.Users();
  // Held in 16 bits without a sign, so 33600 fits.
  const std::set<std::uint16_t> speeds = {300, 1200, 2400, 9600, 14400, 28800, 33600};
  // This set, the lengths and the flags below gather what occurs anywhere in the list, and are
  // judged after the loop.
  std::set<std::uint16_t> seen_speeds;
  std::set<std::size_t> name_lengths;
  bool cp437_name = false;
  bool cp437_city = false;
  bool upper_name = false;
  bool lower_name = false;
  // Finds a byte outside ASCII. Without the cast, such a byte is negative where char is signed and
  // would never reach 0x80.
  auto high = [](const std::string& s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  };
  for (std::size_t place = 1; place < users.size(); ++place) {
    const UserRecord& user = users[place];
    // Dead records are included, so they too must have names. It is fatal so that one fault does
    // not print 2,000 failures.
    ASSERT_FALSE(user.Name.empty());
    EXPECT_LE(user.Name.size(), 36u) << user.Name;
    EXPECT_TRUE(speeds.contains(user.Baud)) << user.Baud;
    seen_speeds.insert(user.Baud);
    name_lengths.insert(user.Name.size());
    cp437_name = cp437_name || high(user.Name);
    cp437_city = cp437_city || high(user.CityState);
    const bool has_lower = std::any_of(user.Name.begin(), user.Name.end(),
                                       [](char c) { return c >= 'a' && c <= 'z'; });
    const bool has_upper = std::any_of(user.Name.begin(), user.Name.end(),
                                       [](char c) { return c >= 'A' && c <= 'Z'; });
    // A name in mixed case sets neither flag, so a name all in capitals and one all in small
    // letters must both turn up. Just a to z and A to Z count as letters here.
    upper_name = upper_name || (has_upper && !has_lower);
    lower_name = lower_name || (has_lower && !has_upper);
  }
  // Equal sets mean that each speed is used at least once, which the check in the loop does not
  // show.
  EXPECT_EQ(seen_speeds, speeds);
  // The longest name allowed has to occur, so that a listing is tried with a full column.
  EXPECT_TRUE(name_lengths.contains(36));
  EXPECT_GT(name_lengths.size(), 10u);
  EXPECT_TRUE(cp437_name);
  EXPECT_TRUE(cp437_city);
  EXPECT_TRUE(upper_name);
  EXPECT_TRUE(lower_name);
}

// Each of the later boards differs from the first in one value at most. The first two lie in
// different directories, so equal files also show that the path does not enter the user list.
TEST(SampleBoardTest, SameSeedAndTodayGiveTheSameBoard) {
  Board first(500, 14, 42);
  Board again(500, 14, 42);
  Board other_seed(500, 14, 43);
  Board other_today(500, 14, 42, year(2026) / 12 / 23);
  EXPECT_EQ(first.UserFile(), again.UserFile());
  EXPECT_EQ(ReadFile(first.Path("KELBRY.CFG")), ReadFile(again.Path("KELBRY.CFG")));
  EXPECT_NE(first.UserFile(), other_seed.UserFile());
  // The seed is the same, but the first calls are placed relative to today and move with it.
  EXPECT_NE(first.UserFile(), other_today.UserFile());
}

TEST(SampleBoardTest, RecordsPastTheSignedNumbersAreNeverLive) {
  // Past 65,535 KELBRY's record count wraps, where a Number of 0 would
  // count as live at record 65,536.
  Board board(66'000);
  // Read once and cut up by place here, rather than decoded into a list of 66,001 records.
  const std::string file = board.UserFile();
  ASSERT_EQ(file.size(), kUserRecordSize * 66'001);
  std::uint32_t live = 0;
  int zero = 0;
  // The place is kept in 64 bits, since a 16-bit one would wrap at 65,536, inside the range
  // walked.
  for (std::uint64_t place = 1; place <= 66'000; ++place) {
    const UserRecord user =
        DecodeUserRecord(std::string_view(file).substr(place * kUserRecordSize, kUserRecordSize));
    if (ScannedAsLive(place, user.Number)) {
      ++live;
      // The largest Number a signed 16-bit field can hold is 32767, so no later record may match
      // its place.
      EXPECT_LE(place, 32767u);
    }
    if (place > 32767 && user.Number == 0) ++zero;
  }
  EXPECT_EQ(live, board.summary.live_users);
  // 33,233 records lie past 32,767, and more than 26,586 of them must hold 0.
  EXPECT_GT(zero, (66'000 - 32'767) * 8 / 10);  // mostly Number 0
}

TEST(SampleBoardTest, ScannedAsLiveFollowsTheWrappingCount) {
  struct Case {
    std::uint64_t place;
    std::int16_t number;
    bool live;
  };
  // The count wraps at 65,536, so place 65,537 counts as 1 and place 1,000,000 as 1,000,000 - 15 *
  // 65,536 = 16960. It is compared without a sign: at place 32,768 the Number -32768 has the same
  // bits but is not live.
  const Case cases[] = {
      {1, 1, true},           {1, 0, false},         {5, -5, false},   {5, 6, false},
      {32767, 32767, true},   {32768, -32768, false}, {65535, -1, false}, {65536, 0, true},
      {65537, 1, true},       {65537, 0, false},     {1'000'000, 16960, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScannedAsLive(c.place, c.number), c.live) << c.place << " " << c.number;
  }
}

// Each line is tried twice. As it stands it is a comment and must change nothing; with its mark
// taken away it must be a valid setting that shows the default or switches on one flag.
TEST(SampleBoardTest, ConfigShowsEveryKeywordAndChangesNoDefault) {
  Board board(1);
  const std::string text = ReadFile(board.Path("KELBRY.CFG"));
  // The text from the function, the file on the board and the example in the package must agree
  // byte for byte, so a change of the text needs the example changed with it.
  EXPECT_EQ(text, SampleConfigText());
  // The package's example is this file.
  EXPECT_EQ(ReadFile(KELBRY_SOURCE_DIR "/packaging/examples/KELBRY.CFG"), text);
  ASSERT_TRUE(text.ends_with("\r\n"));

  std::vector<std::string> lines;
  // Cuts at CR LF alone. A line without that ending makes the search fail and stops the test, and
  // a lone LF stays inside its line, where the next loop finds it.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  const ListConfig defaults;
  ListConfig config;
  // The keys view the keyword literals and not the lines, so they stay valid throughout.
  std::map<std::string_view, int> shown;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Lines of 79 characters fit a screen of 80 columns.
    EXPECT_LE(line.size(), 79u) << line;
    // All lines go into the one config, which is compared with the defaults after the loop.
    EXPECT_EQ(ApplyConfigLine(line, config), "") << line;

    // A keyword line with its "%" taken away gives the default it shows,
    // or switches its flag on.
    ASSERT_TRUE(line.starts_with("%")) << line;
    // Drops the "%" and the blank after it. A line with nothing more than that becomes empty,
    // which starts with no keyword.
    const std::string setting = line.size() > 2 ? line.substr(2) : "";
    for (std::string_view keyword : kKeywords) {
      // No keyword in the list begins with another, so a line counts for one at most. A line of
      // prose must not begin with a keyword, or it would be taken for a setting.
      if (!setting.starts_with(keyword)) continue;
      ++shown[keyword];
      // A new config for each setting, so one flag switched on cannot hide in the checks of the
      // next.
      ListConfig uncommented;
      EXPECT_EQ(ApplyConfigLine(setting, uncommented), "") << setting;
      const bool is_flag = setting == keyword;
      // Each flag must be on exactly when the line names it, so a line with a value must leave all
      // three off.
      EXPECT_EQ(uncommented.IncludeCityState, keyword == "INCLUDE_CITY_STATE") << setting;
      EXPECT_EQ(uncommented.SortName, keyword == "SORT_NAME") << setting;
      EXPECT_EQ(uncommented.IncludeNoNewUserDays, keyword == "INCLUDE_NO_NEW_USER_DAYS")
          << setting;
      EXPECT_EQ(uncommented.OutputName, defaults.OutputName);
      EXPECT_EQ(uncommented.LogDays, defaults.LogDays);
      EXPECT_EQ(uncommented.ForeColor, defaults.ForeColor);
      EXPECT_EQ(uncommented.BackColor, defaults.BackColor);
      EXPECT_EQ(uncommented.PageLength, defaults.PageLength);
      if (!is_flag) {
        EXPECT_GT(setting.size(), keyword.size()) << "no value shown: " << setting;
      }
    }
  }
  // A keyword never met is added here with a count of 0 and fails under its own name.
  for (std::string_view keyword : kKeywords) EXPECT_EQ(shown[keyword], 1) << keyword;
  EXPECT_EQ(config.OutputName, defaults.OutputName);
  EXPECT_EQ(config.IncludeCityState, defaults.IncludeCityState);
  EXPECT_EQ(config.SortName, defaults.SortName);
  EXPECT_EQ(config.IncludeNoNewUserDays, defaults.IncludeNoNewUserDays);
  EXPECT_EQ(config.ForeColor, defaults.ForeColor);
  EXPECT_EQ(config.BackColor, defaults.BackColor);
  EXPECT_EQ(config.PageLength, defaults.PageLength);
  EXPECT_EQ(config.LogDays, defaults.LogDays);
}

TEST(SampleBoardTest, ParsesIsoDates) {
  struct Case {
    std::string_view text;
    std::optional<year_month_day> date;
  };
  // The form is strict, with two digits each for month and day and dashes between the parts. The
  // day must exist too: February 29 is a date in 2024 but not in 2026.
  const Case cases[] = {
      {"2026-12-22", kToday},
      {"2024-02-29", year(2024) / 2 / 29},
      {"2026-02-29", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-1-22", std::nullopt},
      {"2026/12/22", std::nullopt},
      {"20261222", std::nullopt},
      {"2026-12-2x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIsoDate(c.text), c.date) << c.text;
  EXPECT_EQ(IsoDateText(year(1999) / 1 / 5), "1999-01-05");
}

// A plain file stands where a parent directory is needed. That fails even for root, which missing
// permissions would not.
TEST(SampleBoardTest, NamesThePathThatCouldNotBeWritten) {
  TempDir temp;
  const std::string blocker = temp / "plain-file";
  WriteFile(blocker, "not a directory");
  SampleOptions options;
  options.directory = blocker + "/board";
  options.today = kToday;
  SampleSummary summary;
  const std::string error = WriteSampleBoard(options, summary);
  EXPECT_TRUE(error.starts_with(options.directory + ": ")) << error;
  // Longer than the path and its ": ", so a reason has to follow.
  EXPECT_GT(error.size(), options.directory.size() + 2);
}

const std::string kSampleTool = KELBRY_TOOLS_DIR "/kelbry-sample";

// Runs the built tool and looks at the exit code, with 2 for a bad command line and 1 for a board
// that cannot be written.
TEST(SampleBoardTest, ToolExitCodes) {
  TempDir temp;
  WriteFile(temp / "plain", "x");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  // "2028-01-01" is a proper date that the option check refuses, while "12/22/26" fails to parse;
  // both are usage errors. The last case gives its values after equals signs, the form the others
  // do not use.
  const Case cases[] = {
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{}, 2},
      {{"b1", "b2"}, 2},
      {{"b", "--records", "ten"}, 2},
      {{"b", "--records"}, 2},
      {{"b", "--days", "0"}, 2},
      {{"b", "--colour", "3"}, 2},
      {{"b", "--today", "2028-01-01"}, 2},
      {{"b", "--today", "12/22/26"}, 2},
      {{"plain/b", "--today", "2026-12-22"}, 1},
      {{"b", "--today=2026-12-22", "--records=3", "--seed=9", "--days=2", "--title=X"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {kSampleTool};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::ProcessResult run = testing::RunProcess(args, testing::InDir(temp.path()));
    EXPECT_EQ(run.exit_code, c.exit_code)
        << (c.args.empty() ? "" : c.args.back()) << ": " << run.output;
    if (c.exit_code == 2) {
      // The message goes to stderr. No separate error stream is asked for here, so it is looked
      // for in the common output.
      EXPECT_NE(run.output.find("kelbry-sample: "), std::string::npos);
    } else if (c.exit_code == 1) {
      EXPECT_NE(run.output.find("plain/b: "), std::string::npos);
    }
  }
  // Three records were asked for in the last case, and record 0 makes four.
  EXPECT_EQ(ReadFile(temp / "b/users/USER.LST").size(), 4 * kUserRecordSize);
}

// Follows the path of a new user: the tool writes a board, and kelbry is then run on it from
// inside its directory.
TEST(SampleBoardTest, KelbryListsTheSampleBoard) {
  TempDir temp;
  const std::string dir = temp / "b";
  // Room for "/users-fallback/" in the status record's 51 characters.
  if (dir.size() > 35) GTEST_SKIP() << "the temporary directory " << dir << " is too long";
  const testing::ProcessResult made = testing::RunProcess(
      {kSampleTool, dir, "--today", "2026-12-22"}, testing::InDir(temp.path()));
  ASSERT_EQ(made.exit_code, 0) << made.output;
  // The tool names kelbry by the place of its own file, so any ".." in the build's path has to be
  // resolved before the two are compared.
  const std::string kelbry = fs::path(KELBRY_TOOLS_DIR "/kelbry").lexically_normal().string();
  EXPECT_NE(made.output.find("cd " + dir + " && " + kelbry + " " + dir), std::string::npos)
      << made.output;

  // The tool writes what the library writes for the same options.
  SampleOptions options;
  // A second board elsewhere, made through the library. Its user list must be the same, and its
  // summary gives the number of users to expect without reading the tool's text.
  options.directory = temp / "expected";
  options.today = kToday;
  SampleSummary summary;
  ASSERT_EQ(WriteSampleBoard(options, summary), "");
  ASSERT_EQ(ReadFile(dir + "/users/USER.LST"), ReadFile(options.directory + "/users/USER.LST"));
  // With nobody to list, a listing without users would match the count below.
  ASSERT_GT(summary.recent_users, 0u);

  const testing::ProcessResult run = testing::RunKelbry({dir}, "2026-12-22", testing::InDir(dir));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string listing = ReadFile(dir + "/out/LOGON.MSG");
  EXPECT_FALSE(listing.empty()) << run.output;
  EXPECT_FALSE(ReadFile(dir + "/out/LOGON.CLR").empty());
  EXPECT_FALSE(fs::exists(dir + "/DELETE.ME"));

  // One line per user of the last 7 days, under the board's title.
  EXPECT_NE(listing.find("The Sample Board"), std::string::npos);
  std::uint32_t user_lines = 0;
  // Each listed user has one " Baud" on the line, so the finds are counted; the search goes on one
  // character after the last.
  for (std::size_t at = listing.find(" Baud"); at != std::string::npos;
       at = listing.find(" Baud", at + 1)) {
    ++user_lines;
  }
  // Ties the three parts together: the writer's count of users first seen 1 to 7 days ago is the
  // number kelbry lists.
  EXPECT_EQ(user_lines, summary.recent_users);
}

// A file at `path` with the given mode, its directory made first.
void MakeFile(const std::string& path, fs::perms mode) {
  WriteFile(path, "#!/bin/sh\n");
  // Replaces the whole mode, so the umask has no say in whether the file counts as a program.
  fs::permissions(path, mode);
}

TEST(SampleBoardTest, FindsTheKelbryToName) {
  TempDir temp;
  const std::string t = temp.path().string();
  const fs::perms program = fs::perms::owner_all;
  MakeFile(t + "/build/kelbry", program);
  MakeFile(t + "/other/kelbry", program);
  // Readable and writable but not executable, so a search for a program has to pass over it.
  MakeFile(t + "/plain/kelbry", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(t + "/linked");
  fs::create_symlink(t + "/build/kelbry", t + "/linked/kelbry");
  fs::create_directories(t + "/empty");
  struct Case {
    std::string tool_dir, path_list, text;
    bool found;
  };
  // The bare name is enough when the first kelbry on PATH is the very file beside the tool, also
  // through a link or a ".." path. If another comes first, the full path is given. With none
  // beside the tool, PATH alone decides, and when it has none either the text is still "kelbry"
  // but found is false.
  const Case cases[] = {
      {t + "/build", "/nonexistent", t + "/build/kelbry", true},
      {t + "/build", "", t + "/build/kelbry", true},
      {t + "/build", t + "/linked", "kelbry", true},
      {t + "/build", t + "/empty:" + t + "/build", "kelbry", true},
      {t + "/build", t + "/other:" + t + "/build", t + "/build/kelbry", true},
      {t + "/build/", t + "/build/../build", "kelbry", true},
      {t + "/empty", t + "/other", "kelbry", true},
      {t + "/empty", t + "/plain:/nonexistent", "kelbry", false},
      {t + "/plain", t + "/plain", "kelbry", false},
  };
  for (const Case& c : cases) {
    const KelbryCommand command = FindKelbry(c.tool_dir, c.path_list);
    EXPECT_EQ(command.text, c.text) << c.tool_dir << " with PATH " << c.path_list;
    EXPECT_EQ(command.found, c.found) << c.tool_dir << " with PATH " << c.path_list;
  }
}

TEST(SampleBoardTest, SummaryNamesTheCommandAndWhatTheDirectoriesHold) {
  Board board(3);
  const std::string again_dir = board.options.directory;
  // Put there between the two writes, so that the output directory is empty for the first summary
  // and not for the second.
  WriteFile(board.Path("out/LOGON.MSG"), "an earlier listing");
  SampleSummary again;
  // The second write goes over the board already there.
  board.options.force = true;
  ASSERT_EQ(WriteSampleBoard(board.options, again), "");
  EXPECT_TRUE(board.summary.output_empty);
  EXPECT_FALSE(again.output_empty);
  EXPECT_TRUE(again.fallback_empty);

  // The command is made up by hand, so the text can be checked without such a program on the
  // machine.
  const std::string first = SummaryText(board.options, board.summary, {"/opt/k/kelbry", true});
  EXPECT_NE(first.find("  " + again_dir + "/out/ (empty)\n"), std::string::npos) << first;
  EXPECT_NE(first.find("  cd " + again_dir + " && /opt/k/kelbry " + again_dir + "\n"),
            std::string::npos)
      << first;
  // The note about PATH belongs to a command that was not found, and this one was.
  EXPECT_EQ(first.find("not on PATH"), std::string::npos);

  const std::string second = SummaryText(board.options, again, {"kelbry", false});
  EXPECT_NE(second.find("  " + again_dir + "/out/ (holds files from before)\n"),
            std::string::npos)
      << second;
  EXPECT_NE(second.find("  " + again_dir + "/users-fallback/ (empty)\n"), std::string::npos);
  // The fallback directory is still empty, so the search names the output directory to make sure
  // that it is not called empty as well.
  EXPECT_EQ(second.find("/out/ (empty)"), std::string::npos);
  EXPECT_NE(second.find("&& kelbry " + again_dir + "\n(kelbry is not on PATH"),
            std::string::npos)
      << second;
}

// Through the real tool: the build's kelbry by its path unless PATH finds
// that very program, and --version.
TEST(SampleBoardTest, ToolNamesTheBuildsKelbryAndItsVersion) {
  TempDir temp;
  const std::string dir = temp / "board";
  const std::string kelbry = fs::path(KELBRY_TOOLS_DIR "/kelbry").lexically_normal().string();
  const std::string tools = KELBRY_TOOLS_DIR;
  struct Case {
    std::string path_list, command;
  };
  // With the build's directory first on PATH the bare name leads to the same program, so the tool
  // may use the short form.
  const Case cases[] = {
      {"/usr/bin:/bin", kelbry},
      {tools + ":/usr/bin:/bin", "kelbry"},
  };
  for (const Case& c : cases) {
    testing::ProcessOptions options = testing::InDir(temp.path());
    // PATH is set for the tool's process alone, and the test's own stays as it was.
    options.env = {{"PATH", c.path_list}};
    const testing::ProcessResult made =
        testing::RunProcess({kSampleTool, dir, "--today", "2026-12-22", "--force"}, options);
    ASSERT_EQ(made.exit_code, 0) << made.output;
    EXPECT_NE(made.output.find("  cd " + dir + " && " + c.command + " " + dir + "\n"),
              std::string::npos)
        << "PATH " << c.path_list << ":\n" << made.output;
  }
  const testing::ProcessResult version = testing::RunProcess({kSampleTool, "--version"});
  EXPECT_EQ(version.exit_code, 0);
  // Compared whole, so no other line may be printed with the version.
  EXPECT_EQ(version.output, "kelbry-sample (kelbry) " KELBRY_VERSION "\n");
}

}  // namespace
}  // namespace kelbry
