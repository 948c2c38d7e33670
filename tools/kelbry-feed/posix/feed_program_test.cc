// kelbry-feed as a program: a bad board gets kelbry's own lines and leaves
// the old feed, the board is only ever read, a bad command line is refused,
// and a stop before the rename leaves the old feed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/process.h"
#include "testing/posix/unprivileged.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

using testing::DiskBoard;
using testing::User;
using testing::WriteFile;
namespace fs = std::filesystem;

// One day after the first call of user 1 in Scene, so that the feed has a listed day to show.
const std::string kToday = "2026-12-22";
const std::string kFeed = KELBRY_TOOLS_DIR "/kelbry-feed";
// Any run that should leave the feed alone is checked against these exact bytes.
const std::string kOldFeed = "<feed>the old one</feed>\n";

struct Scene {
  DiskBoard board{{User(1, "JOHN SMITH", 2026, 12, 21), User(2, "ANN LEE", 2026, 12, 20)},
                  "LOG_DAYS 3\r\n"};
  testing::BoardStatus status = board.Status();
  fs::path www = board.temp.path() / "www";
  std::string output = (www / "new.xml").string();

  Scene() { WriteFile(output, kOldFeed); }
  // Tests take permissions away, so the owner gets them back here, before the members and their
  // temporary directory go. The error code keeps a directory that a case has removed from throwing
  // in a destructor.
  ~Scene() {
    std::error_code ignored;
    for (const fs::path& dir : {board.work, board.users, www}) {
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  // Sorted, since a directory is read in no fixed order. The callers compare the whole list, so a
  // temporary file left beside the feed shows up.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(www)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// kelbry's run, or kelbry-feed's with the same date, place and user.
testing::ProcessResult RunOn(const Scene& s, bool feed, const testing::Unprivileged* who) {
  testing::ProcessOptions options;
  options.cwd = s.board.work.string();
  options.separate_error = true;
  options.timeout = std::chrono::seconds(20);
  std::vector<std::string> args = {s.board.host.string()};
  // The new list is built, with its copy of the old args[0], before the assignment replaces args.
  // The board's directory thus moves to the end.
  if (feed) args = {"--board-url", "https://bbs.example.org/", "--output", s.output, args[0]};
  std::vector<std::string> argv = testing::KelbryCommand(args, kToday, 100, options);
  // The command is built for kelbry in both cases and just the program is swapped, so both runs
  // get the same date and surroundings.
  if (feed) argv.front() = kFeed;
  if (who != nullptr) {
    // Each program has a copy directory of its own, because create_directory is called for both
    // runs on one scene. The mode is set apart from the creation, where the umask could narrow it.
    const fs::path copies = s.board.temp.path() / (feed ? "feed-bin" : "kelbry-bin");
    fs::create_directory(copies);
    fs::permissions(copies, fs::perms(0755));
    // The environment moves out of options and into the wrapped command, which leaves options.env
    // empty for RunProcess.
    argv = testing::AsUnprivilegedFromCopy(*who, argv, copies, std::exchange(options.env, {}));
  }
  return testing::RunProcess(argv, options);
}

// kelbry's lines under the feed's name.
std::string AsFeedLines(const std::string& lines) {
  std::string out;
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t end = lines.find('\n', at);
    // The line keeps its newline, and a last line without one runs to the end of the text, so
    // nothing but the program's name can differ.
    std::string line = lines.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    // Six characters are dropped, the word "kelbry", and the colon stays: "kelbry: x" becomes
    // "kelbry-feed: x".
    if (line.starts_with("kelbry: ")) line = "kelbry-feed" + line.substr(6);
    out += line;
    at = end == std::string::npos ? lines.size() : end + 1;
  }
  return out;
}

// Lets the other user reach the scene. It must run after a case's setup, whose unreadable file it
// has to find and leave as it is.
void OpenTo(const testing::Unprivileged& who, const Scene& s) {
  for (const auto& entry : fs::recursive_directory_iterator(s.board.temp.path())) {
    // Links and FIFOs keep their modes. Setting a link's mode would change what it leads to.
    if (entry.is_symlink() || !(entry.is_directory() || entry.is_regular_file())) continue;
    const auto mode = entry.status().permissions();
    if ((mode & fs::perms::owner_read) == fs::perms::none) continue;  // kept unreadable
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
  }
  // The iterator visits what lies below the root but not the root itself, and without this the
  // user could not enter it.
  fs::permissions(s.board.temp.path(), fs::perms(0755));
  // Ownership is needed on top of the modes, since 0755 and 0644 let nobody but the owner write.
  testing::GiveTo(who, s.board.work);
  testing::GiveTo(who, s.board.out);
  testing::GiveTo(who, s.www);
  testing::GiveTo(who, s.output);
}

// kelbry runs first on each broken board, and its exit code and lines are what the feed program
// must then give. No message is spelled out here, so a change of wording in both programs needs no
// change in this test.
TEST(FeedProgramTest, ABadBoardGetsKelbrysLinesAndLeavesTheOldFeed) {
  struct Case {
    std::string label;
    std::function<void(Scene&)> setup;
    // Root can read a file whatever its mode, so the cases about unreadable files need a user
    // without that right.
    bool unprivileged = false;
  };
  const Case cases[] = {
      {"STATUS.DAT missing", [](Scene& s) { fs::remove(s.board.host / "STATUS.DAT"); }},
      {"STATUS.DAT cut short", [](Scene& s) { fs::resize_file(s.board.host / "STATUS.DAT", 99); }},
      {"STATUS.DAT a FIFO",
       [](Scene& s) {
         fs::remove(s.board.host / "STATUS.DAT");
         // This ASSERT leaves just the lambda, not the test; the loop looks for the failure after
         // setup. A FIFO matters because a plain open for reading would wait for a writer that
         // never comes.
         ASSERT_EQ(::mkfifo((s.board.host / "STATUS.DAT").c_str(), 0666), 0);
       }},
      {"the board a file", [](Scene& s) { fs::remove_all(s.board.host); WriteFile(s.board.host, "x"); }},
      {"KELBRY.CFG missing", [](Scene& s) { fs::remove(s.board.work / "KELBRY.CFG"); }},
      {"a bad setting", [](Scene& s) { WriteFile(s.board.work / "KELBRY.CFG", "LOG_DAYS 366\r\n"); }},
      {"a setting with control bytes",
       [](Scene& s) { WriteFile(s.board.work / "KELBRY.CFG", "PAGE_LENGTH \x1b[2J9\r\n"); }},
      {"USER.LST missing from both directories",
       [](Scene& s) {
         fs::remove(s.board.users / "USER.LST");
         // With the fallback switched on, the list has to be missing in two places before the run
         // may give up.
         s.status.use_fallback_user_dir = true;
         s.board.WriteStatus(s.status);
       }},
      {"USER.LST a directory",
       [](Scene& s) {
         fs::remove(s.board.users / "USER.LST");
         fs::create_directory(s.board.users / "USER.LST");
       }},
      {"USER.LST a FIFO",
       [](Scene& s) {
         fs::remove(s.board.users / "USER.LST");
         ASSERT_EQ(::mkfifo((s.board.users / "USER.LST").c_str(), 0666), 0);
       }},
      {"the user directory named with control bytes",
       [](Scene& s) {
         // The path now holds ESC and BEL bytes. If a message names it, the feed must show them in
         // the same form as kelbry.
         s.status.user_dir = (s.board.host / "\x1b]0;owned\x07").string() + "/";
         s.board.WriteStatus(s.status);
       }},
      {"USER.LST unreadable",
       [](Scene& s) { fs::permissions(s.board.users / "USER.LST", fs::perms::none); }, true},
      {"KELBRY.CFG unreadable",
       [](Scene& s) { fs::permissions(s.board.work / "KELBRY.CFG", fs::perms::none); }, true},
  };
  std::string why_not;
  const std::optional<testing::Unprivileged> who = testing::FindUnprivilegedForPrograms(why_not);
  // Gathers the labels of cases that could not run, for one skip message at the end.
  std::string not_run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.unprivileged && !who) {
      not_run += (not_run.empty() ? "" : ", ") + c.label;
      continue;
    }
    // A new scene for each case, so the damage done by one setup never reaches the next.
    Scene scene;
    c.setup(scene);
    // An ASSERT that failed inside setup returned from the lambda alone, and the scene is then not
    // the one the case means.
    if (::testing::Test::HasFatalFailure()) return;
    if (c.unprivileged) OpenTo(*who, scene);
    const testing::Unprivileged* as = c.unprivileged ? &*who : nullptr;
    const testing::ProcessResult kelbry = RunOn(scene, false, as);
    const testing::ProcessResult feed = RunOn(scene, true, as);
    // A program that waits on a FIFO ends up here, after the 20 seconds that RunOn allows.
    ASSERT_FALSE(feed.timed_out);
    // Checked on its own, or two successful runs would pass as agreeing.
    EXPECT_NE(kelbry.exit_code, 0) << kelbry.output;
    EXPECT_EQ(feed.exit_code, kelbry.exit_code) << feed.error;
    EXPECT_NE(kelbry.error, "");
    EXPECT_EQ(feed.error, AsFeedLines(kelbry.error));
    EXPECT_EQ(feed.output, "");
    // The old bytes show that the feed was not replaced, and the names after it that no
    // half-written file stayed behind.
    EXPECT_EQ(testing::ReadFile(scene.output), kOldFeed);
    EXPECT_EQ(scene.Names(), std::vector<std::string>{"new.xml"});
  }
  // Comes after the loop, so that the cases which can run are still checked on a machine without a
  // second user.
  if (!not_run.empty()) GTEST_SKIP() << "not run: " << not_run << ": " << why_not;
}

// Every file under `root` with a hash of its bytes, its time and its mode.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // lstat describes a link itself and not its target, and it does not open anything, so a FIFO
    // cannot hold it up.
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    const std::string bytes = entry.is_regular_file() ? testing::ReadFile(entry.path()) : "";
    // A directory below the root is entered with the hash of no bytes, but its time still changes
    // when a file is made and removed in it, so even a short-lived file leaves a trace.
    files[entry.path().string()] = std::to_string(std::hash<std::string>{}(bytes)) + "|" +
                                   std::to_string(info.st_mtim.tv_nsec) + "|" +
                                   std::to_string(info.st_mode);
  }
  return files;
}

// The working directory and the user directory lose their write permission for the run, while www
// stays writable. Success therefore shows that the program needs to write nowhere but beside its
// output.
TEST(FeedProgramTest, TheBoardIsOnlyReadFromAReadOnlyWorkingDirectory) {
  Scene scene;
  // Taken before the modes change, so that it holds the board as it was made.
  const auto before = Snapshot(scene.board.host);
  const auto work_before = Snapshot(scene.board.work);
  fs::permissions(scene.board.work, fs::perms(0555));
  fs::permissions(scene.board.users, fs::perms(0555));
  const testing::ProcessResult feed = RunOn(scene, true, nullptr);
  EXPECT_EQ(feed.exit_code, 0) << feed.error;
  EXPECT_EQ(feed.error, "");
  const std::string written = testing::ReadFile(scene.output);
  // With today at December 22, user 1 is the one new user of the 21st; user 2 called a day
  // earlier.
  EXPECT_NE(written.find("<title>1 New User on December 21, 2026</title>"), std::string::npos)
      << written;
  // A snapshot includes the modes, so the read-only ones are undone before the comparison.
  fs::permissions(scene.board.work, fs::perms(0755));
  fs::permissions(scene.board.users, fs::perms(0755));
  EXPECT_EQ(Snapshot(scene.board.host), before);
  EXPECT_EQ(Snapshot(scene.board.work), work_before);
}

// Some cases fail while the options are read, the later ones when the output is checked against
// the board's own files. Both must end before a feed is written.
TEST(FeedProgramTest, ABadCommandLineGetsAUsageLineAndExit2) {
  Scene scene;
  const std::string host = scene.board.host.string();
  // The link's name is harmless but it leads to the status record, so a check of the name alone
  // would let the output through.
  fs::create_symlink(scene.board.host / "STATUS.DAT", scene.www / "status.xml");
  const std::string url = "https://bbs.example.org/";
  // The output cases mix upper and lower case, as in "status.dat" and "User.Lst", since a name the
  // board uses is refused in any case of letters.
  const std::vector<std::vector<std::string>> cases = {
      {host},
      {"--atom", "--board-url", url, host},
      {"--board-url", "bbs.example.org", host},
      {"--board-url", url, "--feed-url", "https://bbs.example.org/<x>", host},
      {"--json", "--exclude", "1;2", host},
      {"--board-url", url},
      {"--board-url", url, "--output", (scene.www / "LOGON.MSG").string(), host},
      {"--board-url", url, "--output", (scene.www / "status.dat").string(), host},
      {"--board-url", url, "--output", (scene.www / "User.Lst").string(), host},
      {"--board-url", url, "--output", (scene.www / "KELBRY.CFG").string(), host},
      {"--board-url", url, "--output", (scene.www / "DELETE.ME").string(), host},
      {"--board-url", url, "--output", (scene.www / "status.xml").string(), host},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::vector<std::string> argv = {kFeed};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::ProcessOptions options;
    options.cwd = scene.board.work.string();
    options.separate_error = true;
    const testing::ProcessResult run = testing::RunProcess(argv, options);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(run.error.starts_with("kelbry-feed: ")) << run.error;
    const auto lines = std::count(run.error.begin(), run.error.end(), '\n');
    // An option error is followed by the hint that main prints, which makes two lines; a refused
    // output may have one. More lines than that, or another second line, fail.
    EXPECT_TRUE(lines == 1 || (lines == 2 && run.error.ends_with("\nTry 'kelbry-feed --help'.\n")))
        << run.error;
  }
  // The refused names, such as LOGON.MSG, must not have been created. The two names are those that
  // the setup made.
  EXPECT_EQ(scene.Names(), (std::vector<std::string>{"new.xml", "status.xml"}));
  EXPECT_EQ(testing::ReadFile(scene.output), kOldFeed);
  // Help goes to stdout with exit code 0, unlike the usage errors above.
  const testing::ProcessResult help = testing::RunProcess({kFeed, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: kelbry-feed --board-url URL")) << help.output;
}

// strace delivers SIGTERM as the new feed is synced, just before its
// rename: an event of the run, not a moment guessed.
TEST(FeedProgramTest, AStopBeforeTheRenameLeavesTheOldFeed) {
  // Tracing a trivial program first tells a machine where strace is missing or not permitted from
  // a real failure.
  const testing::ProcessResult probe = testing::RunProcess({"strace", "-qq", "-o", "/dev/null", "true"});
  if (probe.exit_code != 0) GTEST_SKIP() << "strace cannot trace here: " << probe.output;
  // The run without a signal is the control: it shows that the same command does replace the feed,
  // so the old bytes in the other run are owed to the stop.
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "not stopped");
    Scene scene;
    std::vector<std::string> argv = {"strace", "-qq", "-o", "/dev/null"};
    if (stopped) argv.insert(argv.end(), {"-e", "inject=fsync:signal=SIGTERM"});
    argv.insert(argv.end(), {kFeed, "--board-url", "https://bbs.example.org/", "--output",
                             scene.output, scene.board.host.string()});
    testing::ProcessOptions options;
    options.cwd = scene.board.work.string();
    options.separate_error = true;
    options.timeout = std::chrono::seconds(20);
    // The leak check cannot run under ptrace.
    options.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    const testing::ProcessResult run = testing::RunProcess(argv, options);
    EXPECT_EQ(run.error, "");
    // Holds for both runs: a stopped one also has to clear away the new file it had begun.
    EXPECT_EQ(scene.Names(), std::vector<std::string>{"new.xml"});
    const std::string feed = testing::ReadFile(scene.output);
    if (stopped) {
      // strace dies by the signal its child died by.
      EXPECT_EQ(run.signal, SIGTERM);
      // The signal came at the sync, before the rename, so the name must still lead to the old
      // bytes.
      EXPECT_EQ(feed, kOldFeed);
    } else {
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_TRUE(feed.starts_with("<?xml")) << feed;
    }
  }
}

}  // namespace
}  // namespace kelbry
