// The real program on a bad setting: besides the screen's message, one
// line on standard error names KELBRY.CFG, the line (counted from 1) as it
// was read and why, so that cron mails it; good settings and lines that
// match no keyword leave standard error empty.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_keywords.h"
#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

const std::string kToday = "2026-12-22";

struct Case {
  std::string config;
  int line;           // of the bad setting, from 1
  std::string shown;  // the line as the message shows it
  std::string why;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // The first value beyond each end of every range.
  for (const ConfigKeyword& keyword : kConfigKeywords) {
    const std::string name(keyword.keyword);
    if (keyword.kind == KeywordKind::Number) {
      const std::string range = std::to_string(keyword.low) + "-" + std::to_string(keyword.high);
      for (int value : {keyword.low - 1, keyword.high + 1}) {
        const std::string line = name + " " + std::to_string(value);
        cases.push_back({line + "\r\n", 1, line, "out of range " + range});
      }
    } else if (keyword.kind == KeywordKind::Name) {
      // Below 1 character; past 8 a name is cut, not refused.
      cases.push_back({name + "\r\n", 1, name, "no value"});
    }
  }
  const std::vector<Case> more = {
      {"LOG_DAYS\t30\r\n", 1, "LOG_DAYS\\x0930", "a tab is not a blank"},
      {"log_days O30\r\n", 1, "log_days O30", "not a number"},
      {"LOG_DAYS x\r\n", 1, "LOG_DAYS x", "not a number"},
      {"PAGE_LENGTH\r\n", 1, "PAGE_LENGTH", "no value"},
      {"% two weeks\r\n\r\nLOG_DAYS 400\r\nLOG_DAYS 14\r\n", 3, "LOG_DAYS 400",
       "out of range 1-365"},
      // As read: the blanks around it, a byte of another code page.
      {"SORT_NAME\r\n   FORE_COLOR 99 \x81  \r\n", 2, "   FORE_COLOR 99 \xC3\xBC  ",
       "out of range 0-15"},
      {"OUTPUT_NAME NEW.TXT\r\n", 1, "OUTPUT_NAME NEW.TXT", "has an extension"},
      {"OUTPUT_NAME C:\\NEW\r\n", 1, "OUTPUT_NAME C:\\NEW", "has a directory part"},
      // Only the first 255 characters of a line are read.
      {"BACK_COLOR 9" + std::string(300, '9') + "\r\n", 1, "BACK_COLOR 9" + std::string(243, '9'),
       "out of range 0-7"},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

std::string ConfigPath(const testing::DiskBoard& board) {
  return (fs::canonical(board.work) / "KELBRY.CFG").string();
}

testing::ProcessResult RunOn(const testing::DiskBoard& board) {
  testing::ProcessOptions options;
  options.separate_error = true;
  options.timeout = std::chrono::seconds(20);
  return board.Run(kToday, {}, options);
}

TEST(MainSettingsTest, ABadSettingIsOneLineOnStandardError) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.config);
    testing::DiskBoard board({testing::User(1, "JOHN SMITH", 2026, 12, 21)}, c.config);
    const testing::ProcessResult run = RunOn(board);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("The Config Option"), std::string::npos) << run.output;
    EXPECT_EQ(run.error, "kelbry: KELBRY.CFG -> " + ConfigPath(board) + ": line " +
                             std::to_string(c.line) + ", \"" + c.shown + "\": " + c.why + "\n");
  }
}

TEST(MainSettingsTest, GoodAndUnknownLinesSayNothing) {
  const std::string configs[] = {
      "OUTPUT_NAME NEWUSERS\r\nLOG_DAYS 365\r\nFORE_COLOR 0\r\nBACK_COLOR 7\r\n"
      "PAGE_LENGTH 24\r\nSORT_NAME\r\nINCLUDE_CITY_STATE\r\nINCLUDE_NO_NEW_USER_DAYS\r\n",
      // Lines that start with no keyword are ignored without a word.
      "COLOUR 3\r\n\tLOG_DAYS 0\r\nLOGDAYS 400\r\n% LOG_DAYS 0\r\n",
  };
  for (const std::string& config : configs) {
    SCOPED_TRACE(config);
    testing::DiskBoard board({testing::User(1, "JOHN SMITH", 2026, 12, 21)}, config);
    const testing::ProcessResult run = RunOn(board);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.error, "");
  }
}

// Cron runs the line with sh in an all but empty environment and mails
// what the command leaves on standard output and standard error; the line
// sends the log to a file, so the mail holds the standard-error line.
TEST(MainSettingsTest, TheReadmesCrontabLineMailsTheLine) {
  const std::string readme = ReadFile(KELBRY_SOURCE_DIR "/README.md");
  const std::string entry = "\n    5 0 * * *  ";
  const std::size_t found = readme.find(entry);
  ASSERT_NE(found, std::string::npos) << "no crontab line in README.md";
  const std::size_t start = found + entry.size();
  std::string command = readme.substr(start, readme.find('\n', start) - start);
  testing::DiskBoard board({testing::User(1, "JOHN SMITH", 2026, 12, 21)}, "LOG_DAYS 400\r\n");
  const std::pair<std::string, std::string> places[] = {
      {"/srv/bbs/kelbry", board.work.string()},
      {"/usr/bin/kelbry", KELBRY_TOOLS_DIR "/kelbry"},
      {"/srv/bbs", board.host.string()},
  };
  for (const auto& [from, to] : places) {
    const std::size_t at = command.find(from);
    ASSERT_NE(at, std::string::npos) << command << " names no " << from;
    command.replace(at, from.size(), to);
  }
  testing::ProcessOptions options;
  options.separate_error = true;
  options.timeout = std::chrono::seconds(20);
  testing::KelbryCommand({}, kToday, 100, options);
  std::vector<std::string> argv = {"env", "-i", "SHELL=/bin/sh", "PATH=/usr/bin:/bin",
                                   "LOGNAME=root", "HOME=/"};
  for (const auto& [name, value] : options.env) argv.push_back(name + "=" + value);
  options.env.clear();
  argv.insert(argv.end(), {"/bin/sh", "-c", command});
  const testing::ProcessResult run = testing::RunProcess(argv, options);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.error, "kelbry: KELBRY.CFG -> " + ConfigPath(board) +
                           ": line 1, \"LOG_DAYS 400\": out of range 1-365\n");
  EXPECT_NE(ReadFile(board.work / "kelbry.log").find("The Config Option \"LOG_DAYS\""),
            std::string::npos);
}

}  // namespace
}  // namespace kelbry
