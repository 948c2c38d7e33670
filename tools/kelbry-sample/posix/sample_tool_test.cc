// The real kelbry-sample on directories a sysop may give it: one holding a
// board is left as it is unless --force, and the commands it prints for a
// drive letter work when pasted into a shell.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/user_record.h"
#include "testing/board.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// KELBRY_TOOLS_DIR has to be a string literal macro, since the path is joined to it by literal
// concatenation.
const std::string kSampleTool = KELBRY_TOOLS_DIR "/kelbry-sample";
// Given to the tool as --today, so the dates written do not depend on the day the tests run.
const std::string kToday = "2026-12-22";

// Every entry under `dir` with its contents (a directory's as "/").
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keyed by full path, so comparing two snapshots shows entries added or removed as well as
  // changed contents. A missing `dir` makes the iterator throw.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Directories get entries too, so an empty one the tool made by mistake still counts as a
    // change.
    entries[entry.path().string()] = entry.is_directory() ? "/" : ReadFile(entry.path());
  }
  return entries;
}

// Numbers run from 1 to `count`, and a count of 0 gives an empty list.
std::vector<UserRecord> ManyUsers(int count) {
  std::vector<UserRecord> users;
  for (int i = 1; i <= count; ++i) users.push_back(testing::User(i, "USER", 2026, 12, 21));
  return users;
}

TEST(SampleToolTest, LeavesABoardAloneUnlessForced) {
  struct Case {
    std::string label;
    // A trailing "/" asks for a directory. The first entry must be the one the tool meets first,
    // as it looks for STATUS.DAT, then KELBRY.CFG, then users/USER.LST, and reports only one.
    std::vector<std::string> files;  // under the directory, the first the one named
  };
  const Case cases[] = {
      {"a board", {"STATUS.DAT", "users/USER.LST", "KELBRY.CFG", "out/LOGON.MSG"}},
      {"a board named in lower case", {"status.dat", "users/user.lst"}},
      {"its user file alone", {"users/USER.LST"}},
      {"its settings alone", {"Kelbry.Cfg"}},
      {"a directory in a file's place", {"STATUS.DAT/"}},
  };
  // Far more records than the forced run below writes, so an old tail left behind would show in
  // the file's size.
  const std::string users = testing::UserFile(ManyUsers(5000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir temp;
    const fs::path dir = temp / "board";
    for (const std::string& file : c.files) {
      if (file.ends_with('/')) {
        fs::create_directories(dir / file);
      } else {
        // The name is searched in both cases because the board may be named in either; other files
        // hold their own name, so no two look alike.
        WriteFile(dir / file, file.find("USER") != std::string::npos ||
                                      file.find("user") != std::string::npos
                                  ? users
                                  : "the host's own " + file);
      }
    }
    const std::map<std::string, std::string> before = Snapshot(dir);
    const testing::ProcessResult run =
        testing::RunProcess({kSampleTool, dir.string(), "--today", kToday},
                            testing::InDir(temp.path()));
    EXPECT_EQ(run.exit_code, 1) << run.output;
    std::string named = c.files.front();
    // The tool reports the directory entry it found, which has no trailing separator:
    // "STATUS.DAT/" is expected as "STATUS.DAT".
    if (named.ends_with('/')) named.pop_back();
    // The path is expected in the entry's own spelling, such as status.dat, not in the spelling
    // the tool searches for.
    EXPECT_EQ(run.output, "kelbry-sample: " + (dir / named).string() +
                              ": already there; kelbry-sample writes over a board's files "
                              "only with --force\n");
    // This also fails if out or users-fallback was made before the refusal, as the search for
    // existing files has to come before any directory is created.
    EXPECT_EQ(Snapshot(dir), before);
  }

  // Asked to, it writes the sample over the board's files.
  testing::TempDir temp;
  const fs::path dir = temp / "board";
  WriteFile(dir / "STATUS.DAT", "the host's own");
  WriteFile(dir / "users/USER.LST", users);
  const testing::ProcessResult forced = testing::RunProcess(
      {kSampleTool, dir.string(), "--today", kToday, "--records", "3", "--force"},
      testing::InDir(temp.path()));
  EXPECT_EQ(forced.exit_code, 0) << forced.output;
  EXPECT_EQ(ReadFile(dir / "STATUS.DAT").size(), kStatusRecordSize);
  // Three records asked for plus the host's record 0 make 4.
  EXPECT_EQ(ReadFile(dir / "users/USER.LST").size(), 4 * kUserRecordSize);

  // Forced, a file it cannot write leaves every file as it was: each is
  // checked and written beside its place before any takes it.
  for (const char* in_the_way : {"users/USER.LST", "KELBRY.CFG"}) {
    SCOPED_TRACE(in_the_way);
    testing::TempDir again;
    const fs::path board = again / "board";
    WriteFile(board / "STATUS.DAT", "the host's own");
    WriteFile(board / "KELBRY.CFG", "the sysop's own");
    WriteFile(board / "users/USER.LST", users);
    // The file has to go first, as a directory cannot be made over it. The entry "kept" keeps the
    // directory from being empty, so removing or replacing it would lose something the snapshot
    // sees.
    fs::remove(board / in_the_way);
    fs::create_directories(board / in_the_way / "kept");
    const std::map<std::string, std::string> before = Snapshot(board);
    const testing::ProcessResult refused = testing::RunProcess(
        {kSampleTool, board.string(), "--today", kToday, "--records", "3", "--force"},
        testing::InDir(again.path()));
    EXPECT_EQ(refused.exit_code, 1) << refused.output;
    EXPECT_EQ(refused.output, "kelbry-sample: " + (board / in_the_way).string() + ": " +
                                  std::strerror(EISDIR) + "\n");
    // Temporary files and newly made directories would show here as well, so the check for a
    // directory in a file's place must come before anything is created.
    EXPECT_EQ(Snapshot(board), before);
  }
}

// With --force too, a board's files that are links or second names of
// other files are replaced, never written through, and a directory of the
// board that is a link is refused: nothing outside the board changes.
TEST(SampleToolTest, NeverWritesThroughALinkOrOutsideTheBoard) {
  testing::TempDir temp;
  const fs::path other = temp / "other";
  WriteFile(other / "STATUS.DAT", "another board's status");
  WriteFile(other / "KELBRY.CFG", "another board's settings");
  WriteFile(other / "users/USER.LST", "another board's users");
  WriteFile(other / "precious", "a file of its own");
  const std::map<std::string, std::string> untouched = Snapshot(other);

  // The user file once as a second name and once as a link.
  for (const bool hard : {true, false}) {
    const fs::path linked = temp / (hard ? "hard" : "soft");
    // A real directory, since a link named users would be refused before the files in it were
    // reached.
    fs::create_directories(linked / "users");
    fs::create_symlink(other / "STATUS.DAT", linked / "STATUS.DAT");
    // The settings link leads to a file that is not a board file at all, so its target's name
    // gives no hint that it is in use.
    fs::create_symlink(other / "precious", linked / "KELBRY.CFG");
    if (hard) {
      // Both names now share one file with a link count of 2, so truncating and rewriting it here
      // would change the other board's users.
      fs::create_hard_link(other / "users/USER.LST", linked / "users/USER.LST");
    } else {
      fs::create_symlink(other / "users/USER.LST", linked / "users/USER.LST");
    }
    const testing::ProcessResult forced = testing::RunProcess(
        {kSampleTool, linked.string(), "--today", kToday, "--records", "3", "--force"},
        testing::InDir(temp.path()));
    EXPECT_EQ(forced.exit_code, 0) << forced.output;
    EXPECT_EQ(Snapshot(other), untouched) << linked;
    for (const char* name : {"STATUS.DAT", "KELBRY.CFG", "users/USER.LST"}) {
      EXPECT_FALSE(fs::is_symlink(linked / name)) << linked / name;
      // A count of 1 shows the name now has a file of its own: the tool writes a temporary file
      // and renames it over the old name.
      EXPECT_EQ(fs::hard_link_count(linked / name), 1u) << linked / name;
    }
    EXPECT_EQ(ReadFile(linked / "users/USER.LST").size(), 4 * kUserRecordSize);
  }
  // The rename in the first round took away the second name, bringing the count from 2 back to 1.
  EXPECT_EQ(fs::hard_link_count(other / "users/USER.LST"), 1u);

  const fs::path elsewhere = temp / "elsewhere";
  fs::create_directories(elsewhere);
  struct Case {
    const char* dir;
    bool link;  // else a plain file stands in its place
    const char* complaint;
  };
  // Numbers the directories aimed0 to aimed7, one for each of the 4 cases with and without
  // --force, so no run sees what an earlier one left.
  int n = 0;
  for (const Case& c : {Case{"users", true, ": a link"}, Case{"out", true, ": a link"},
                        Case{"users-fallback", true, ": a link"},
                        Case{"users", false, ": Not a directory"}}) {
    // No board file exists here, so the run without --force also gets past the search for existing
    // files and is refused only when the directories are made.
    for (const bool force : {false, true}) {
      const fs::path aimed = temp / ("aimed" + std::to_string(n++));
      fs::create_directories(aimed);
      if (c.link) {
        fs::create_directory_symlink(elsewhere, aimed / c.dir);
      } else {
        WriteFile(aimed / c.dir, "");
      }
      std::vector<std::string> args = {kSampleTool, aimed.string(), "--today", kToday};
      if (force) args.push_back("--force");
      const testing::ProcessResult run = testing::RunProcess(args, testing::InDir(temp.path()));
      EXPECT_EQ(run.exit_code, 1) << run.output;
      // Parts of the message are searched for because its form varies: a link is named without a
      // trailing separator and followed by a longer explanation, while a plain file in the way is
      // named with the separator.
      EXPECT_NE(run.output.find((aimed / c.dir).string()), std::string::npos) << run.output;
      EXPECT_NE(run.output.find(c.complaint), std::string::npos) << run.output;
      EXPECT_TRUE(fs::is_empty(elsewhere)) << aimed / c.dir;
    }
  }
}

// A final newline adds no empty line, and a last line without one is still kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each command line of the summary (indented by two, starting "cd "), run
// by sh as pasted, under the date the board is made for.
TEST(SampleToolTest, ThePrintedCommandsRunAsPrinted) {
  struct Case {
    std::string dos_dir;
    std::string link_target;  // "" for the board itself
    // The root loses its trailing backslash. "K:" needs no quotes, but the backslash left in
    // C:\BOARD would be taken by sh as an escape, so that word is quoted.
    std::string parameter;    // as printed
  };
  const Case cases[] = {
      {"K:\\", "", "K:"},
      {"k:", "", "k:"},
      {"C:\\BOARD\\", "..", "'C:\\BOARD'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_dir);
    testing::TempDir temp;
    const std::string dir = temp / "board";
    // The skip returns from the whole test, so the remaining cases are not run either.
    if (dir.size() > 35) GTEST_SKIP() << "the temporary directory " << dir << " is too long";
    const testing::ProcessResult made = testing::RunProcess(
        {kSampleTool, dir, "--today", kToday, "--dos-dir", c.dos_dir},
        testing::InDir(temp.path()));
    ASSERT_EQ(made.exit_code, 0) << made.output;
    std::vector<std::string> commands;
    for (const std::string& line : Lines(made.output)) {
      if (line.starts_with("  cd ")) commands.push_back(line.substr(2));
    }
    const std::string target =
        c.link_target.empty() ? dir : fs::path(dir).parent_path().string();
    // The tool prints the kelbry beside it as a normalized path, so any ".." in the build's
    // directory is folded here too.
    const std::string kelbry = fs::path(KELBRY_TOOLS_DIR "/kelbry").lexically_normal().string();
    // An assertion, so that only the expected text is handed to sh below. The directory is
    // expected unquoted, which holds only while the temporary path has no character that needs
    // quoting.
    ASSERT_EQ(commands, (std::vector<std::string>{
                            "cd " + dir + " && ln -s " + target + " " + c.dos_dir.substr(0, 2),
                            "cd " + dir + " && " + kelbry + " " + c.parameter}))
        << made.output;
    // The order matters: the first command makes the drive link that the second needs to find the
    // board.
    for (const std::string& command : commands) {
      testing::ProcessOptions options = testing::InDir(temp.path());
      options.separate_error = true;
      options.timeout = std::chrono::seconds(20);
      // The printed command carries no date, so kToday has to reach the run through this call.
      testing::KelbryCommand({}, kToday, 100, options);
      const testing::ProcessResult run = testing::RunProcess({"sh", "-c", command}, options);
      EXPECT_EQ(run.exit_code, 0) << command << "\n" << run.output << run.error;
      EXPECT_EQ(run.error, "") << command;
    }
    // The status record names the output directory as a DOS path, such as K:\OUT\, so a listing in
    // the board's own out shows that the drive link was followed.
    EXPECT_FALSE(ReadFile(dir + "/out/LOGON.MSG").empty());
    EXPECT_NE(ReadFile(dir + "/out/LOGON.CLR").find("The Sample Board"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelbry
