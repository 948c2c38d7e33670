// The real program on real directories, as a sysop runs it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/board.h"
#include "testing/file_state.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/lock_holder.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"
#include "text/text.h"

namespace kelbry {
namespace {

using Board = testing::DiskBoard;
using testing::FileState;
using testing::InDir;
using testing::ProcessOptions;
using testing::ReadFile;
using testing::RunKelbry;
using testing::StateOf;
using testing::TempDir;
using testing::User;
using testing::UserFile;
using testing::WriteFile;
namespace fs = std::filesystem;

// Standard error kept apart: the console's last line is read from standard
// output alone.
ProcessOptions WithFileSizeLimit(rlim_t limit) {
  ProcessOptions options;
  // The limit bounds the size of each file the run writes, not their sum, so one value can let a
  // small file through and still stop a larger one.
  options.file_size_limit = limit;
  options.separate_error = true;
  return options;
}

// Listing lines, spelled out: a 7-space indent, then 64 frame bytes.
std::string Text(const std::string& inner) { return "       \xBA" + inner + "\xBA\r\n"; }
// Like Text, it must come to 73 bytes: 7 of indent, 64 of frame (62 between two border bytes) and
// CR LF. ColourOf relies on that indent and line end.
std::string Separator() { return "       \xC7" + std::string(62, '\xC4') + "\xB6\r\n"; }
// `before` and `after` are the blanks around title2, and the three must add up to 62. "Listing Of
// New Users Within The Past 2 Days" has 43 characters, so 9 and 10 fill the row; a number of days
// with two digits would need one blank less.
std::string Header(const std::string& title2, std::size_t before, std::size_t after) {
  return "\r\n       \xC9" + std::string(62, '\xCD') + "\xBB\r\n" +
         Text(std::string(24, ' ') + "The Test Board" + std::string(24, ' ')) +
         Text(std::string(before, ' ') + title2 + std::string(after, ' ')) +
         Text(std::string(6, ' ') + "Created By KELBRY Version 3.0 From Morvek Software" +
              std::string(6, ' '));
}
std::string Footer() { return "       \xC8" + std::string(62, '\xCD') + "\xBC\r\n\r\n"; }

// The colour listing of a plain listing short enough to need no page pause
// before the final one: screen clear, then each frame line painted in the
// default colours between indent and line end.
std::string ColourOf(const std::string& plain) {
  std::string colour = "\x1b[2J\r\n";
  std::size_t start = 0;
  while (start < plain.size()) {
    // Each line of `plain` must end in CR LF. Without one, find gives npos, which plus 2 wraps to
    // 1, and the loop would no longer move forward.
    std::size_t end = plain.find("\r\n", start) + 2;
    std::string line = plain.substr(start, end - start);
    // The blank first and last lines are copied unpainted. They have no indent either: substr(7)
    // on their two bytes would throw.
    if (line == "\r\n") {
      colour += line;
    } else {
      // The 9 bytes left out are the indent of 7 and the CR LF, so a line of 73 bytes has its 64
      // frame bytes painted. The colour reset comes before the line end.
      colour += line.substr(0, 7) + "\x1b[0;1;37;44m" + line.substr(7, line.size() - 9) +
                "\x1b[0m\r\n";
    }
    start = end;
  }
  return colour + "\x10\r\n";
}

// Seen from 2026-12-22, the first two users fall on the day before and the third 21 days back,
// outside both the 2-day and the 7-day window used below. The third must therefore never be
// listed.
const std::vector<UserRecord> kThreeUsers = {
    User(1, "JOHN SMITH", 2026, 12, 21, "ST. LOUIS, MO", 2400),
    User(2, "MARY JONES", 2026, 12, 21, "TULSA, OK", 14400),
    User(3, "OLD TIMER", 2026, 12, 1, "NOWHERE", 300),
};

TEST(MainTest, UsageScreenExitsOne) {
  TempDir dir;
  // The program wants exactly one argument, so none and two are both tried. The vector type is
  // spelled out because the loop cannot deduce an element type from bare nested braces.
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    testing::ProcessResult run = RunKelbry(args, "2026-12-22", InDir(dir.path()));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("Program Status for KELBRY for K.V.R. v2.6e"), std::string::npos);
    EXPECT_NE(run.output.find("Please read the documentation for correct usage of this "
                              "program."),
              std::string::npos);
  }
}

TEST(MainTest, FullRunWritesBothListingsAndLeavesTheHostUntouched) {
  Board board(kThreeUsers, "LOG_DAYS 2\r\n");
  // Both states are taken before the run and compared after it, which is how the test notices a
  // host file that was changed.
  FileState status_before = StateOf(board.host / "STATUS.DAT");
  FileState users_before = StateOf(board.users / "USER.LST");

  // The parameter is upper-cased, as on DOS; the directories still resolve.
  testing::ProcessResult run = board.Run("2026-12-22");
  ASSERT_EQ(run.exit_code, 0) << run.output;

  // The log reads as the screen did, one line per row.
  for (const char* line : {"Reading KELBRY.CFG ... Done!\n", "Reading USER.LST ... Done!\n",
                           "Searching For New Users for December 21, 2026\n",
                           "2 New Users on this Day\n",
                           "Searching For New Users for December 20, 2026\n",
                           "0 New Users on this Day\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line;
  }
  // The output goes to no terminal here, so the log must hold neither escape sequences nor bells.
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.output.find('\a'), std::string::npos);

  // Only December 21 gets a section: December 20 has no new users and shows up in the log alone. A
  // user row fills 62 columns as 4 blanks, 13 characters of name and number, 30 blanks and 15 for
  // the baud field.
  const std::string expected_msg =
      Header("Listing Of New Users Within The Past 2 Days", 9, 10) + Separator() +
      Text("  December 21, 2026" + std::string(43, ' ')) + Text(std::string(62, ' ')) +
      Text("    John Smith #1" + std::string(30, ' ') + "    2400 Baud  ") +
      Text("    Mary Jones #2" + std::string(30, ' ') + "   14400 Baud  ") +
      Text(std::string(62, ' ')) + Text("  2 New Users on this Day" + std::string(37, ' ')) +
      Footer();
  EXPECT_EQ(ReadFile(board.out / "LOGON.MSG"), expected_msg);
  // Built from the expected text and not from the LOGON.MSG just read, so an error in the plain
  // listing cannot carry over into what the colour one is checked against.
  const std::string expected_clr = ColourOf(expected_msg);
  EXPECT_EQ(ReadFile(board.out / "LOGON.CLR"), expected_clr);

  EXPECT_FALSE(fs::exists(board.work / "DELETE.ME"));
  EXPECT_TRUE(StateOf(board.host / "STATUS.DAT") == status_before);
  EXPECT_TRUE(StateOf(board.users / "USER.LST") == users_before);
}

TEST(MainTest, DriveLetterResolvesThroughAnEntryInTheWorkingDirectory) {
  TempDir temp;
  fs::path drive = temp.path() / "dosc";
  fs::path work = temp.path() / "work";
  testing::BoardStatus status;  // C:\KVR\USERS\ and friends
  status.output_dir = "C:\\KVR\\";
  // The names on disk mix upper and lower case while the paths in the status file are all upper
  // case, so each part has to be found without regard to case.
  WriteFile(drive / "kvr" / "Status.Dat", testing::StatusFile(status));
  WriteFile(drive / "kvr" / "Users" / "user.lst", UserFile(kThreeUsers));
  WriteFile(work / "kelbry.cfg", "OUTPUT_NAME NEWUSERS\r\n");
  // This entry stands for the drive. It has to serve the argument's "c:" as well as the "C:" that
  // starts the paths in the status file.
  fs::create_symlink(drive, work / "c:");

  testing::ProcessResult run = RunKelbry({"c:\\kvr"}, "2026-12-22", InDir(work));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(ReadFile(drive / "kvr" / "NEWUSERS.MSG").find("John Smith #1"), std::string::npos);
  EXPECT_TRUE(fs::exists(drive / "kvr" / "NEWUSERS.CLR"));

  // Without the drive entry the status file is not found.
  fs::remove(work / "c:");
  run = RunKelbry({"c:\\kvr"}, "2026-12-22", InDir(work));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Unable to access STATUS.DAT!"), std::string::npos);
}

TEST(MainTest, RunsWhileAnotherNodeHoldsTheHostFilesLocked) {
  Board board(kThreeUsers);
  testing::LockHolder node({(board.host / "STATUS.DAT").string(),
                            (board.users / "USER.LST").string()});
  // Checked before the run: if the locks were not really held, the success below would prove
  // nothing.
  ASSERT_TRUE(node.locked());
  testing::ProcessResult run = board.Run("2026-12-22");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(ReadFile(board.out / "LOGON.MSG").find("Mary Jones #2"), std::string::npos);
}

TEST(MainTest, FullDiskIsARunTimeErrorAndHostFilesStayIntact) {
  struct Case {
    rlim_t limit;
    std::string where;
  };
  // The scratch file fills the "disk" first; with more room, the listings.
  for (const Case& c : {Case{60, "ScanUsers"}, Case{500, "WriteListing"}}) {
    Board board(kThreeUsers);
    FileState users_before = StateOf(board.users / "USER.LST");
    testing::ProcessResult run = board.Run("2026-12-22", {}, WithFileSizeLimit(c.limit));
    EXPECT_EQ(run.exit_code, 101) << run.output;
    // The report is the last word: nothing after it claims success.
    EXPECT_TRUE(run.output.ends_with("Runtime error 101 at " + c.where + ".\n")) << run.output;
    EXPECT_TRUE(StateOf(board.users / "USER.LST") == users_before);
  }
}

TEST(MainTest, ReportedFailuresExitOne) {
  // One board serves all three failures, and each step starts from what the one before left
  // behind.
  Board board(kThreeUsers);
  fs::remove(board.work / "KELBRY.CFG");
  testing::ProcessResult run = board.Run("2026-12-22");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Unable to access KELBRY.CFG!"), std::string::npos);

  // A directory of that name opens but cannot be read.
  fs::create_directory(board.work / "KELBRY.CFG");
  run = board.Run("2026-12-22");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Reading KELBRY.CFG ... Unable to read KELBRY.CFG!"),
            std::string::npos)
      << run.output;

  // KELBRY.CFG is still a directory at this point, yet the missing STATUS.DAT is what must be
  // reported.
  run = board.Run("2026-12-22", {(board.temp.path() / "nowhere").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Unable to access STATUS.DAT!"), std::string::npos);
}

TEST(MainTest, OverLongOutputNameIsRefusedNotCut) {
  // OutputDir + "LOGON.MSG" passes 79 characters: cut, it would name a file
  // "LOGO" beside the listings (or anything at all for a longer directory).
  TempDir temp;
  fs::path host = temp.path() / "bbs";
  // The separator adds one character, so the path is 79 - 5 + 1 = 75 long however long the
  // temporary directory's is. That one must stay under 74 characters, or the subtraction leaves no
  // name or wraps around.
  fs::path out = temp.path() / std::string(79 - temp.path().string().size() - 5, 'o');
  testing::BoardStatus status;
  status.output_dir = out.string() + "/";
  status.user_dir = host.string() + "/";
  WriteFile(host / "STATUS.DAT", testing::StatusFile(status));
  WriteFile(host / "USER.LST", UserFile(kThreeUsers));
  WriteFile(host / "KELBRY.CFG", "");
  fs::create_directories(out);
  // Guards the set-up: 76 characters with the closing slash, plus 9 for LOGON.MSG, make 85. If the
  // name fitted, the test would no longer reach the refusal.
  ASSERT_GT(status.output_dir.size() + 9, 79u);

  testing::ProcessResult run = RunKelbry({host.string()}, "2026-12-22", InDir(host));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Unable to create LOGON.MSG!"), std::string::npos) << run.output;
  // An empty directory rules out a listing under its right name and under a shortened one alike.
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_FALSE(fs::exists(host / "DELETE.ME"));
}

TEST(MainTest, HostileNamesAreShownNeverObeyedAndKeptInTheListings) {
  // Clears the screen, then sets a terminal's window title, with the bell as the end of that
  // sequence.
  const std::string ansi = "\x1b[2J\x1b]0;pwned\a";
  // The length is given because the text holds a NUL: without it the string would stop after 9 of
  // its 18 bytes.
  const std::string breaks = std::string("CR\rLF\nNUL\0EOF\x1aSEP\x10", 18);
  // The two strings trade places between name and city, so each passes through both fields. The
  // harmless third user shows whether the scan gets past them.
  Board board({User(1, ansi, 2026, 12, 21, breaks), User(2, breaks, 2026, 12, 21, ansi),
               User(3, "AFTER THEM", 2026, 12, 21, "Still, Here")},
              "INCLUDE_CITY_STATE\r\n");
  testing::ProcessResult run = board.Run("2026-12-22");
  ASSERT_EQ(run.exit_code, 0) << run.output;

  // The console log shows glyphs: no byte of the names drives anything.
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.output.find('\a'), std::string::npos);
  EXPECT_EQ(run.output.find('\r'), std::string::npos);
  EXPECT_NE(run.output.find("\xE2\x86\x90[2J"), std::string::npos);  // ESC's glyph
  EXPECT_NE(run.output.find("3 New Users on this Day"), std::string::npos);

  // The listings carry the bytes as the host stored them (ProperCase aside).
  std::string msg = ReadFile(board.out / "LOGON.MSG");
  EXPECT_NE(msg.find("\xBA    " + ProperCase(ansi) + " #1 "), std::string::npos);
  EXPECT_NE(msg.find("\xBA    " + ProperCase(breaks) + " #2 "), std::string::npos);
  // The city row of user 1, indented 3 blanks more than a name row; INCLUDE_CITY_STATE asks for
  // it.
  EXPECT_NE(msg.find("\xBA       " + ProperCase(breaks) + " "), std::string::npos);
  // Neither the line breaks nor the 0x1A, DOS's end-of-file mark, in the earlier records may end
  // the list before this user.
  EXPECT_NE(msg.find("After Them #3"), std::string::npos);
  EXPECT_NE(msg.find("3 New Users on this Day"), std::string::npos);
  EXPECT_FALSE(fs::exists(board.work / "DELETE.ME"));
}

TEST(MainTest, DatesAcrossTheCenturyAndALeapDay) {
  struct Case {
    std::string today;
    std::vector<UserRecord> users;
    std::string expected_msg;
  };
  const std::string empty = Text(std::string(62, ' '));
  // The section of a day with exactly one user. `baud` must be 10 characters wide: 4 + 43 + 3 + 10
  // + 2 gives the 62 of a row. The date and the total are padded to 60 after 2 blanks, so blanks
  // at the end of `long_date` make no difference.
  auto day = [&](const std::string& long_date, const std::string& user,
                 const std::string& baud, const std::string& total) {
    return Separator() + Text("  " + long_date + std::string(60 - long_date.size(), ' ')) +
           empty + Text("    " + user + std::string(43 - user.size(), ' ') + "   " + baud +
                        "  ") +
           empty + Text("  " + total + std::string(60 - total.size(), ' '));
  };
  // Sections run from the newest day back. From 2000-01-02 the second step back crosses into 1999;
  // from 2024-03-01 the first must land on February 29, not 28. Days of the window without users
  // get no section.
  const Case cases[] = {
      {"2000-01-02",
       {User(1, "NEW YEAR", 2000, 1, 1), User(2, "EVE", 1999, 12, 31)},
       Header("Listing Of New Users Within The Past 7 Days", 9, 10) +
           day("January 01, 2000  ", "New Year #1", " 2400 Baud", "1 New User on this Day") +
           day("December 31, 1999 ", "Eve #2", " 2400 Baud", "1 New User on this Day") +
           Footer()},
      {"2024-03-01",
       {User(1, "LEAP", 2024, 2, 29, "", 300), User(2, "NOT LEAP", 2024, 2, 28, "", 300)},
       Header("Listing Of New Users Within The Past 7 Days", 9, 10) +
           day("February 29, 2024 ", "Leap #1", "  300 Baud", "1 New User on this Day") +
           day("February 28, 2024 ", "Not Leap #2", "  300 Baud", "1 New User on this Day") +
           Footer()},
  };
  for (const Case& c : cases) {
    Board board(c.users);
    testing::ProcessResult run = board.Run(c.today);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(ReadFile(board.out / "LOGON.MSG"), c.expected_msg) << c.today;
    EXPECT_EQ(ReadFile(board.out / "LOGON.CLR"), ColourOf(c.expected_msg)) << c.today;
  }
}

}  // namespace
}  // namespace kelbry
