/*
 * Checks the line reader from three sides: what a line leaves in the settings, which complaint and
 * reason a bad value gives, and how a path is split. Most tests are tables run through one loop,
 * with the input printed on failure so that the case can be found. Each table case starts from a
 * fresh ListConfig; only the test of repeated values carries one config from line to line.
 */
#include "config/config_line.h"

#include <gtest/gtest.h>

#include <functional>

namespace kelbry {
namespace {

// The complaints are written out in full rather than built with BadValueMessage, so a change of
// wording or range in the keyword table shows up here.
const std::string kLogDaysBad = "The Config Option \"LOG_DAYS\" must be in the range 1-365!";
const std::string kForeBad = "The Config Option \"FORE_COLOR\" must be in the range 0-15!";
const std::string kBackBad = "The Config Option \"BACK_COLOR\" must be in the range 0-7!";
const std::string kPageBad = "The Config Option \"PAGE_LENGTH\" must be in the range 1-24!";
const std::string kNameBad =
    "The Config Option \"OUTPUT_NAME\" must contain the File Name (without EXT)!";

// One input line with both of its results. A refused line is paired with Defaults, which shows
// that the bad value was not stored.
struct LineCase {
  std::string line;
  std::string complaint;                      // empty: accepted or skipped
  std::function<bool(const ListConfig&)> ok;  // what the line must leave
};

// Compares the fields a keyword can set; Today is left out because no line sets it. A new setting
// has to be added here too, or a stray change to it would go unnoticed.
bool Defaults(const ListConfig& c) {
  ListConfig d;
  return c.OutputName == d.OutputName && c.IncludeCityState == d.IncludeCityState &&
         c.SortName == d.SortName && c.IncludeNoNewUserDays == d.IncludeNoNewUserDays &&
         c.ForeColor == d.ForeColor && c.BackColor == d.BackColor &&
         c.PageLength == d.PageLength && c.LogDays == d.LogDays;
}

TEST(ConfigLineTest, EachLineOnDefaults) {
  // The inner lambdas capture `n` by value because they are called after the outer one has
  // returned.
  auto log_days = [](int n) { return [n](const ListConfig& c) { return c.LogDays == n; }; };
  auto name = [](std::string n) {
    return [n](const ListConfig& c) { return c.OutputName == n; };
  };
  auto fore = [](int n) { return [n](const ListConfig& c) { return c.ForeColor == n; }; };
  auto back = [](int n) { return [n](const ListConfig& c) { return c.BackColor == n; }; };
  auto page = [](int n) { return [n](const ListConfig& c) { return c.PageLength == n; }; };
  // Some results follow from the number scan: 65537 - 65536 leaves 1, and $10 is hexadecimal 16. A
  // lone "-" scans as 0, which FORE_COLOR accepts but LOG_DAYS, starting at 1, refuses. A "%"
  // opens a comment only at the start of a line, so in "LOGON % today" it belongs to the name,
  // which is cut after eight characters, the last a blank.
  const LineCase cases[] = {
      // Skipped lines.
      {"", "", Defaults},
      {"          ", "", Defaults},
      {"   % LOG_DAYS 99", "", Defaults},
      {"COLOR 3", "", Defaults},
      {"\tLOG_DAYS 3", "", Defaults},  // a tab is not a blank
      // Numbers: lenient scan, ranges, 16-bit wrap.
      {"LOG_DAYS 14 % two weeks", "", log_days(14)},
      {"log_days 3", "", log_days(3)},
      {"  LOG_DAYS7  ", "", log_days(7)},
      {"LOG_DAYS 365", "", log_days(365)},
      {"LOG_DAYS 366", kLogDaysBad, Defaults},
      {"LOG_DAYS 0", kLogDaysBad, Defaults},
      {"LOG_DAYS", kLogDaysBad, Defaults},
      {"LOG_DAYS=14", kLogDaysBad, Defaults},
      {"LOG_DAYS\t14", kLogDaysBad, Defaults},
      {"LOG_DAYS -", kLogDaysBad, Defaults},
      {"LOG_DAYS 65537", "", log_days(1)},
      {"LOG_DAYS $10", "", log_days(16)},
      {"FORE_COLOR $F", "", fore(15)},
      {"FORE_COLOR -", "", fore(0)},
      {"FORE_COLOR 0", "", fore(0)},
      {"FORE_COLOR 16", kForeBad, Defaults},
      {"BACK_COLOR 7", "", back(7)},
      {"BACK_COLOR 8", kBackBad, Defaults},
      {"BACK_COLOR -1", kBackBad, Defaults},
      {"PAGE_LENGTH 24", "", page(24)},
      {"PAGE_LENGTH 1", "", page(1)},
      {"PAGE_LENGTH 25", kPageBad, Defaults},
      {"PAGE_LENGTH 0", kPageBad, Defaults},
      // OUTPUT_NAME: a bare name, cut to 8, upper-cased.
      {"output_name newusers", "", name("NEWUSERS")},
      {"OUTPUT_NAME VERYLONGNAME", "", name("VERYLONG")},
      {"OUTPUT_NAME LOGON % today", "", name("LOGON % ")},
      {"OUTPUT_NAME NEWUSERS.TXT", kNameBad, Defaults},
      {"OUTPUT_NAME C:\\NEW", kNameBad, Defaults},
      {"OUTPUT_NAME A:", kNameBad, Defaults},
      {"OUTPUT_NAME SUB/NEW", kNameBad, Defaults},
      {"OUTPUT_NAME", kNameBad, Defaults},
      {"OUTPUT_NAME .", kNameBad, Defaults},
      // Flags: the keyword only has to begin the line.
      {"SORT_NAMES", "", [](const ListConfig& c) { return c.SortName; }},
      {"SORT_NAME NO", "", [](const ListConfig& c) { return c.SortName; }},
      {"include_city_state", "", [](const ListConfig& c) { return c.IncludeCityState; }},
      {"INCLUDE_NO_NEW_USER_DAYS", "",
       [](const ListConfig& c) { return c.IncludeNoNewUserDays && !c.IncludeCityState; }},
  };
  for (const LineCase& c : cases) {
    ListConfig config;
    EXPECT_EQ(ApplyConfigLine(c.line, config), c.complaint) << c.line;
    EXPECT_TRUE(c.ok(config)) << c.line;
  }
}

// Settings may be repeated, and the later good value replaces the earlier one. After the refused
// 999 the value must still be 10, neither 999 nor the default 7.
TEST(ConfigLineTest, LastValueWinsAndBadValueChangesNothing) {
  ListConfig config;
  ApplyConfigLine("LOG_DAYS 3", config);
  ApplyConfigLine("LOG_DAYS 10", config);
  EXPECT_EQ(config.LogDays, 10);
  EXPECT_FALSE(ApplyConfigLine("LOG_DAYS 999", config).empty());
  EXPECT_EQ(config.LogDays, 10);
}

// Why a value is bad, in the sysop's words, for the line on standard error.
TEST(ConfigLineTest, SaysWhyAValueIsBad) {
  // The reason depends on the first character left after blanks are trimmed. "-" can begin a
  // number, so it is out of range, while "=" cannot. Two blanks and a tab leave the tab in front.
  // A tab before the keyword is different: the line then begins with no keyword and is skipped
  // without a reason.
  const std::pair<std::string, std::string> cases[] = {
      {"LOG_DAYS 0", "out of range 1-365"},
      {"LOG_DAYS 366", "out of range 1-365"},
      {"LOG_DAYS -", "out of range 1-365"},
      {"LOG_DAYS -1", "out of range 1-365"},
      {"LOG_DAYS\t30", "a tab is not a blank"},
      {"LOG_DAYS  \t30", "a tab is not a blank"},
      {"LOG_DAYS=14", "not a number"},
      {"LOG_DAYS seven", "not a number"},
      {"LOG_DAYS", "no value"},
      {"LOG_DAYS   ", "no value"},
      {"FORE_COLOR 16", "out of range 0-15"},
      {"BACK_COLOR 8", "out of range 0-7"},
      {"PAGE_LENGTH 25", "out of range 1-24"},
      {"OUTPUT_NAME", "no value"},
      {"OUTPUT_NAME NEW.TXT", "has an extension"},
      {"OUTPUT_NAME .", "has an extension"},
      {"OUTPUT_NAME C:\\NEW", "has a directory part"},
      {"OUTPUT_NAME A:", "has a directory part"},
      // Good and ignored lines leave nothing to say.
      {"LOG_DAYS 30", ""},
      {"\tLOG_DAYS 0", ""},
      {"% LOG_DAYS 0", ""},
      {"SORT_NAME\t", ""},
  };
  for (const auto& [line, expected] : cases) {
    ListConfig config;
    // Starts with text in it, to show that `why` is cleared even for skipped lines.
    std::string why = "left from before";
    const std::string complaint = ApplyConfigLine(line, config, why);
    EXPECT_EQ(why, expected) << line;
    // Complaint and reason go together: either both are empty or neither is.
    EXPECT_EQ(complaint.empty(), expected.empty()) << line;
  }
}

TEST(ConfigLineTest, SplitDosPath) {
  struct Case {
    std::string path, directory, name, extension;
  };
  // The three parts joined give the path back, except where the name is cut. The separator stays
  // with the directory and the first dot with the extension, so "A.B.C" splits into "A" and
  // ".B.C".
  const Case cases[] = {
      {"LOGON", "", "LOGON", ""},
      {"C:\\NEW", "C:\\", "NEW", ""},
      {"A:", "A:", "", ""},
      {"DIR\\SUB\\FILE.TXT", "DIR\\SUB\\", "FILE", ".TXT"},
      {"DIR/FILE", "DIR/", "FILE", ""},
      {"A.B.C", "", "A", ".B.C"},
      {"VERYLONGNAME", "", "VERYLONG", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    DosPathParts parts = SplitDosPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
}

}  // namespace
}  // namespace kelbry
