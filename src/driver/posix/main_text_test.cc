// The real program with text as Linux makes it: KELBRY.CFG from any
// editor, names holding line feeds, and the log a pipe or a dumb terminal
// reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "listing/page_writer.h"
#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"
#include "text/text.h"

namespace kelbry {
namespace {

using testing::ReadFile;
using testing::User;
namespace fs = std::filesystem;

const std::string kToday = "2026-12-22";

// Every file a run left in the board's out/, with its bytes.
std::map<std::string, std::string> Listings(const testing::DiskBoard& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(board.out)) {
    files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

const std::vector<UserRecord> kUsers = {
    User(1, "ZOE ZIMMER", 2026, 12, 21, "ZURICH, ZH", 14400),
    User(2, "ADAM ABEL", 2026, 12, 21, "AUSTIN, TX", 2400),
    User(3, "MIA MOSS", 2026, 12, 19, "MIAMI, FL", 9600),
    User(4, "OUT OF RANGE", 2026, 12, 15, "NOWHERE", 300),
};

// Settings that each leave a mark on the listings: the name of the files,
// the window, the order, the second line, the colours and the paging. The
// last line counts too, so a missing final line end would show.
const std::vector<std::string> kSettings = {
    "% written on any system",   "OUTPUT_NAME NEWUSERS", "   log_days 3",
    "",                          "INCLUDE_CITY_STATE",   "SORT_NAME",
    "FORE_COLOR 14",             "BACK_COLOR 4",         "PAGE_LENGTH 8",
};

std::string ConfigFile(const std::vector<std::string>& ends, bool bom, bool final_end) {
  std::string file = bom ? "\xEF\xBB\xBF" : "";
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    file += kSettings[i];
    if (i + 1 < kSettings.size() || final_end) file += ends[i % ends.size()];
  }
  return file;
}

TEST(MainTextTest, EveryLineEndStyleGivesTheSameListings) {
  testing::DiskBoard reference(kUsers, ConfigFile({"\r\n"}, false, true));
  testing::ProcessResult run = reference.Run(kToday);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::map<std::string, std::string> expected = Listings(reference);
  // The settings took: their own file names, three days, by name, cities,
  // the colours and a pause after every eighth counted line.
  ASSERT_EQ(expected.size(), 2u);
  const std::string& msg = expected.at("NEWUSERS.MSG");
  const std::string& clr = expected.at("NEWUSERS.CLR");
  EXPECT_NE(msg.find("Within The Past 3 Days"), std::string::npos);
  EXPECT_LT(msg.find("Adam Abel #2"), msg.find("Zoe Zimmer #1"));
  EXPECT_NE(msg.find("Miami, Fl"), std::string::npos);
  EXPECT_EQ(msg.find("Out Of Range"), std::string::npos);
  EXPECT_NE(clr.find(AnsiAttr(14, 4)), std::string::npos);
  EXPECT_GE(std::count(clr.begin(), clr.end(), '\x10'), 3);

  struct Style {
    std::string name;
    std::vector<std::string> ends;
  };
  const Style styles[] = {
      {"CR LF", {"\r\n"}},
      {"LF", {"\n"}},
      {"CR", {"\r"}},
      {"mixed", {"\n", "\r\n", "\r", "\r\n", "\n"}},
  };
  for (const Style& style : styles) {
    for (bool bom : {false, true}) {
      for (bool final_end : {false, true}) {
        const std::string config = ConfigFile(style.ends, bom, final_end);
        testing::DiskBoard board(kUsers, config);
        testing::ProcessResult styled = board.Run(kToday);
        const std::string label = style.name + (bom ? ", BOM" : "") +
                                  (final_end ? ", final line end" : ", no final line end");
        EXPECT_EQ(styled.exit_code, 0) << label << "\n" << styled.output;
        EXPECT_NE(styled.output.find("Reading KELBRY.CFG ... Done!\n"), std::string::npos)
            << label;
        EXPECT_TRUE(Listings(board) == expected) << label;
      }
    }
  }
}

TEST(MainTextTest, LineFeedsInNamesAreListedAsStored) {
  const std::vector<UserRecord> users = {
      User(1, "JOHN\nSMITH", 2026, 12, 21, "ST.\nLOUIS", 2400),
      User(2, "\nLEADING", 2026, 12, 21, "TRAILING\n", 2400),
      User(3, "CR\r\nLF", 2026, 12, 21, "\n\n", 2400),
      User(4, "PLAIN", 2026, 12, 21, "TOWN", 2400),
  };
  testing::DiskBoard board(users, "INCLUDE_CITY_STATE\n");
  testing::ProcessResult run = board.Run(kToday);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string msg = ReadFile(board.out / "LOGON.MSG");
  for (const UserRecord& user : users) {
    const std::string name = ProperCase(user.Name) + " #" + std::to_string(user.Number);
    EXPECT_NE(msg.find("\xBA    " + name + std::string(43 - name.size(), ' ') + "    2400 Baud  \xBA"),
              std::string::npos)
        << ::testing::PrintToString(user.Name);
    const std::string city = ProperCase(user.CityState);
    EXPECT_NE(msg.find("\xBA       " + city + std::string(55 - city.size(), ' ') + "\xBA"),
              std::string::npos)
        << ::testing::PrintToString(user.CityState);
  }
  EXPECT_NE(msg.find("  4 New Users on this Day"), std::string::npos);
  // On the console the line feed is a glyph, never a line end.
  EXPECT_NE(run.output.find("    John\xE2\x97\x99Smith #1"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(board.work / "DELETE.ME"));
}

// The lines of the log, without their line ends.
std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MainTextTest, EveryMessageOfTheConfigurationIsOneLogLine) {
  struct Case {
    std::string config;  // "/" for a directory in the file's place, "" for no file
    std::string line;
    bool names_file;  // a line on standard error names KELBRY.CFG
  };
  const std::string reading = "Reading KELBRY.CFG ... ";
  const Case cases[] = {
      {"", "Unable to access KELBRY.CFG!", true},
      {"/", reading + "Unable to read KELBRY.CFG!", true},
      {"OUTPUT_NAME NEW.TXT",
       reading + "The Config Option \"OUTPUT_NAME\" must contain the File Name (without EXT)!",
       true},
      {"LOG_DAYS 0", reading + "The Config Option \"LOG_DAYS\" must be in the range 1-365!",
       true},
      {"FORE_COLOR 16", reading + "The Config Option \"FORE_COLOR\" must be in the range 0-15!",
       true},
      {"BACK_COLOR 8", reading + "The Config Option \"BACK_COLOR\" must be in the range 0-7!",
       true},
      {"PAGE_LENGTH 25",
       reading + "The Config Option \"PAGE_LENGTH\" must be in the range 1-24!", true},
  };
  for (const Case& c : cases) {
    testing::DiskBoard board(kUsers, c.config + "\n");
    const fs::path config = board.work / "KELBRY.CFG";
    if (c.config.empty()) fs::remove(config);
    if (c.config == "/") {
      fs::remove(config);
      fs::create_directory(config);
    }
    testing::ProcessOptions options;
    options.separate_error = true;
    testing::ProcessResult run = board.Run(kToday, {}, options);
    EXPECT_EQ(run.exit_code, 1) << c.line;
    EXPECT_EQ(run.error.starts_with("kelbry: KELBRY.CFG -> "), c.names_file) << run.error;
    ASSERT_GE(LogLines(run.output).size(), 6u) << run.output;
    // The message is the last line the run logs, whole. One that ends in
    // the last column is followed by the empty row its line end leaves, as
    // on the screen.
    const std::string tail = c.line.size() == 80 ? "\n\n" : "\n";
    EXPECT_TRUE(run.output.ends_with("\n" + c.line + tail)) << run.output;
  }
}

TEST(MainTextTest, BannerStillLogsAsItsFiveRows) {
  testing::DiskBoard board(kUsers, "");
  testing::ProcessResult run = board.Run(kToday);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  auto repeat = [](const std::string& glyph, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += glyph;
    return text;
  };
  const std::vector<std::string> banner = {
      "╔" + repeat("═", 78) + "╗",
      "║" + std::string(8, ' ') + "KELBRY.EXE(c) Version 3.0" + std::string(45, ' ') + "║",
      "╟" + repeat("─", 78) + "╢",
      "║" + std::string(20, ' ') + "New User List Creator for K.V.R. v2.6e" +
          std::string(20, ' ') + "║",
      "╚" + repeat("═", 78) + "╝",
      "Reading KELBRY.CFG ... Done!",
      "Reading USER.LST ... Done!",
  };
  const std::vector<std::string> lines = LogLines(run.output);
  ASSERT_GE(lines.size(), banner.size()) << run.output;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), banner);
}

// KELBRY on the board from a pseudo-terminal of 80 x 25 with TERM set as
// given: what the terminal received, its line ends made LF again, and the
// exit code.
testing::ProcessResult RunOnTerminal(const testing::DiskBoard& board, const std::string& term) {
  testing::ProcessOptions options = testing::InDir(board.work.string());
  options.terminal = true;
  options.timeout = std::chrono::seconds(20);
  options.env.emplace_back("TERM", term);
  testing::ProcessResult result = testing::RunKelbry({board.host.string()}, kToday, options);
  std::string& out = result.output;
  for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at)) {
    out.erase(at, 1);
  }
  return result;
}

TEST(MainTextTest, DumbTerminalGetsTheLog) {
  testing::DiskBoard board(kUsers, "LOG_DAYS 2\r\n");
  testing::ProcessResult dumb = RunOnTerminal(board, "dumb");
  ASSERT_EQ(dumb.exit_code, 0) << dumb.output;
  EXPECT_EQ(dumb.output.find('\x1b'), std::string::npos) << dumb.output;
  const std::vector<std::string> lines = LogLines(dumb.output);
  for (const char* line : {"Reading KELBRY.CFG ... Done!", "Reading USER.LST ... Done!",
                           "Searching For New Users for December 21, 2026",
                           "2 New Users on this Day"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }

  // Any other terminal gets the drawing.
  testing::ProcessResult drawn = RunOnTerminal(board, "xterm");
  ASSERT_EQ(drawn.exit_code, 0) << drawn.output;
  EXPECT_NE(drawn.output.find("\x1b["), std::string::npos);
  EXPECT_EQ(drawn.output.find("Reading KELBRY.CFG ... Done!\n"), std::string::npos);
}

}  // namespace
}  // namespace kelbry
