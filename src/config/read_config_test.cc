#include "config/read_config.h"

#include <gtest/gtest.h>

#include "testing/fake_env.h"

namespace kelbry {
namespace {

using ::kelbry::testing::FakeEnv;

struct ReadConfigTest : ::testing::Test {
  FakeEnv fake;
  ListConfig config;
  ShareState share;

  // Gives std::nullopt when ReadConfig returns normally, and 1 in these tests when it ends the
  // run.
  std::optional<int> Read(std::string contents) {
    fake.files.SetFile("KELBRY.CFG", std::move(contents));
    return fake.Ends([&] { ReadConfig(fake.env, share, config); });
  }
};

// The comment and the blank line are skipped, and the last line counts though no line end follows
// it.
TEST_F(ReadConfigTest, ReadsSettingsAndShowsDone) {
  EXPECT_EQ(Read("% comment\r\nLOG_DAYS 3\r\n\r\n  sort_name\r\nOUTPUT_NAME NEWUSERS"),
            std::nullopt);
  EXPECT_EQ(config.LogDays, 3);
  EXPECT_TRUE(config.SortName);
  EXPECT_EQ(config.OutputName, "NEWUSERS");
  EXPECT_EQ(config.Today, "12/22/26");
  // Progress frames are written in place, so "Done!" covers the last one.
  EXPECT_EQ(fake.Row(8), "Reading KELBRY.CFG ... Done!");
  // Message area, white on black, cursor on the row below.
  EXPECT_EQ(fake.console.window().top, 8);
  EXPECT_EQ(fake.console.window().bottom, 24);
  EXPECT_EQ(fake.console.color(), (ColorPair{15, 0}));
  EXPECT_EQ(fake.console.ScreenRow(), 9);
  EXPECT_EQ(fake.console.CursorColumn(), 1);
  // Opened for reading with deny-none sharing; DefaultMode afterwards.
  ASSERT_EQ(fake.files.open_bytes.size(), 1u);
  EXPECT_EQ(fake.files.open_bytes[0], 0x40);
  EXPECT_EQ(share.OpenMode, 0x02);
  EXPECT_EQ(fake.files.open_files, 0);
  EXPECT_TRUE(fake.files.IsHostFile("KELBRY.CFG"));  // never to be written
}

TEST_F(ReadConfigTest, EmptyFileKeepsDefaults) {
  EXPECT_EQ(Read(""), std::nullopt);
  EXPECT_EQ(config.OutputName, "LOGON");
  EXPECT_EQ(config.LogDays, 7);
  EXPECT_EQ(config.PageLength, 23);
  EXPECT_EQ(fake.Row(8), "Reading KELBRY.CFG ... Done!");
}

TEST_F(ReadConfigTest, TextEndsAtEofByte) {
  // Reading on past the 0x1A byte would end the run, as 999 is outside 1-365.
  EXPECT_EQ(Read("LOG_DAYS 3\r\n\x1aLOG_DAYS 999\r\n"), std::nullopt);
  EXPECT_EQ(config.LogDays, 3);
}

TEST_F(ReadConfigTest, LoneLineFeedsEndLinesToo) {
  // A file from a Unix editor: every line is a setting of its own, and a
  // bad one is caught, not hidden behind the first.
  EXPECT_EQ(Read("\xEF\xBB\xBF% made on Linux\nLOG_DAYS 3\nSORT_NAME\nOUTPUT_NAME NEWUSERS\n"),
            std::nullopt);
  EXPECT_EQ(config.LogDays, 3);
  EXPECT_TRUE(config.SortName);
  EXPECT_EQ(config.OutputName, "NEWUSERS");
  // ReadConfig resets config first, so a second run within one test starts from the defaults.
  EXPECT_EQ(Read("LOG_DAYS 3\nLOG_DAYS 999\n"), 1);
  EXPECT_EQ(fake.display.rows.back(),
            "Reading KELBRY.CFG ... The Config Option \"LOG_DAYS\" must be in the range "
            "1-365!");
}

TEST_F(ReadConfigTest, BadValueStopsAtItsLine) {
  EXPECT_EQ(Read("SORT_NAME\r\nLOG_DAYS 0\r\nPAGE_LENGTH 99\r\n"), 1);
  EXPECT_EQ(fake.display.bells, 3);
  // The message stood right after the progress text before the screen
  // was cleared.
  ASSERT_FALSE(fake.display.rows.empty());
  EXPECT_EQ(fake.display.rows.front(),
            "Reading KELBRY.CFG ... The Config Option \"LOG_DAYS\" must be in the range "
            "1-365!");
  EXPECT_EQ(fake.clock.sleeps, (std::vector<std::chrono::milliseconds>{  // pause: recorded
                                   std::chrono::milliseconds(2000)}));
  // FatalExit leaves a blank screen, cursor top-left.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(fake.Row(row), "") << row;
  EXPECT_EQ(fake.console.ScreenRow(), 1);
  EXPECT_EQ(fake.console.ScreenColumn(), 1);
}

TEST_F(ReadConfigTest, MissingFileIsReportedInTheMessageArea) {
  EXPECT_EQ(fake.Ends([&] { ReadConfig(fake.env, share, config); }), 1);
  EXPECT_EQ(fake.display.bells, 3);
  // The open fails before the "Reading KELBRY.CFG ..." text is written, so the message stands
  // alone.
  EXPECT_EQ(fake.display.rows, (std::vector<std::string>{"Unable to access KELBRY.CFG!"}));
  EXPECT_EQ(share.OpenMode, 0x02);
}

TEST_F(ReadConfigTest, ReadAndCloseFailuresAreReported) {
  fake.files.SetFile("KELBRY.CFG", "LOG_DAYS 3\r\n");
  fake.files.FaultsFor("KELBRY.CFG").read_failures = -1;
  fake.files.FaultsFor("KELBRY.CFG").close_failures = -1;
  EXPECT_EQ(fake.Ends([&] { ReadConfig(fake.env, share, config); }), 1);
  // Three bells for each of two messages: the failed read is reported first, then the close is
  // still tried and its failure reported before the run ends.
  EXPECT_EQ(fake.display.bells, 6);
  EXPECT_EQ(fake.display.rows,
            (std::vector<std::string>{"Reading KELBRY.CFG ... Unable to read KELBRY.CFG!",
                                      "Unable to close KELBRY.CFG!"}));
}

TEST_F(ReadConfigTest, CloseFailureAfterLastLine) {
  fake.files.SetFile("KELBRY.CFG", "LOG_DAYS 3\r\n");
  fake.files.FaultsFor("KELBRY.CFG").close_failures = 1;
  EXPECT_EQ(fake.Ends([&] { ReadConfig(fake.env, share, config); }), 1);
  // "Done!" is written only after a successful close, so the complaint takes its place.
  EXPECT_EQ(fake.display.rows.front(), "Reading KELBRY.CFG ... Unable to close KELBRY.CFG!");
}

// A bad value is recorded against KELBRY.CFG for standard error: its line
// counted from 1 past the progress counter's 255, as read before trimming,
// its bytes below 0x20 as \xNN and the rest as glyphs.
TEST_F(ReadConfigTest, BadValueRecordsItsLineAsRead) {
  std::string text;
  for (int i = 0; i < 299; ++i) text += "% comment\r\n";
  text += "  log_days\t3\x81 \r\nLOG_DAYS 4\r\n";
  EXPECT_EQ(Read(text), 1);
  ASSERT_NE(fake.files.LastFailure(), nullptr);
  EXPECT_EQ(fake.files.LastFailure()->name, "KELBRY.CFG");
  EXPECT_EQ(fake.files.LastFailure()->reason,
            "line 300, \"  log_days\\x093\xC3\xBC \": a tab is not a blank");
  EXPECT_EQ(config.LogDays, 7);
}

TEST_F(ReadConfigTest, GoodAndUnknownLinesRecordNothing) {
  EXPECT_EQ(Read("COLOUR 3\r\n\tLOG_DAYS 999\r\nLOG_DAYS 3\r\n"), std::nullopt);
  EXPECT_EQ(fake.files.LastFailure(), nullptr);
  EXPECT_TRUE(fake.env.notes.empty());
}

}  // namespace
}  // namespace kelbry
