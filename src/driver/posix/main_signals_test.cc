// The real program ended early from outside: by a signal, a file-size
// limit, a reader that goes away, a second run in the same directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/proc_state.h"
#include "testing/posix/process.h"
#include "testing/posix/unprivileged.h"
#include "testing/temp_dir.h"
#include "testing/terminal_screen.h"
#include "testing/wait_for.h"

namespace kelbry {
namespace {

using testing::DiskBoard;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ReadFile;
using testing::User;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr char kToday[] = "2026-12-22";
const std::string kOldPlain = "the old plain listing\r\n";
const std::string kOldColour = "\x1b[2Jthe old colour listing\r\n\x10\r\n";

// `count` users on each of the `days` days before today.
std::vector<UserRecord> Users(int days, int count) {
  std::vector<UserRecord> users;
  for (int day = 1; day <= days; ++day) {
    for (int i = 0; i < count; ++i) {
      const int number = static_cast<int>(users.size()) + 1;
      users.push_back(User(number, "USER NUMBER " + std::to_string(number), 2026, 12,
                           22 - day, "SOMEWHERE, XX"));
    }
  }
  return users;
}

struct Listings {
  std::string plain;
  std::string colour;
  bool operator==(const Listings&) const = default;
};

Listings ListingsOf(const DiskBoard& board) {
  return {ReadFile(board.out / "LOGON.MSG"), ReadFile(board.out / "LOGON.CLR")};
}

// What a lone run writes for these users and settings; nothing when it
// does not complete.
std::optional<Listings> LoneRun(const std::vector<UserRecord>& users,
                                const std::string& config) {
  DiskBoard board(users, config);
  if (board.Run(kToday).exit_code != 0) return std::nullopt;
  return ListingsOf(board);
}

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A board whose host already shows listings of an earlier run.
struct Scene {
  std::vector<UserRecord> users;
  std::string config;
  DiskBoard board{users, config};
  std::optional<Listings> complete = LoneRun(users, config);
  std::string status_dat = ReadFile(board.host / "STATUS.DAT");
  std::string user_lst = ReadFile(board.users / "USER.LST");

  Scene(std::vector<UserRecord> u, std::string c) : users(std::move(u)), config(std::move(c)) {
    WriteFile(board.out / "LOGON.MSG", kOldPlain);
    WriteFile(board.out / "LOGON.CLR", kOldColour);
  }

  // After a run that ended before its listings were complete: the host's
  // files as they were, the old listings byte for byte (never partial or
  // empty: they stay until the new ones are whole), nothing else in the
  // output directory, at most DELETE.ME beside KELBRY.CFG.
  void ExpectSafeEnd(const std::string& what) const {
    EXPECT_EQ(ReadFile(board.host / "STATUS.DAT"), status_dat) << what;
    EXPECT_EQ(ReadFile(board.users / "USER.LST"), user_lst) << what;
    const Listings now = ListingsOf(board);
    EXPECT_TRUE(now == (Listings{kOldPlain, kOldColour}))
        << what << ": listings of " << now.plain.size() << " and " << now.colour.size()
        << " bytes";
    EXPECT_EQ(Entries(board.out), (std::set<std::string>{"LOGON.CLR", "LOGON.MSG"})) << what;
    std::set<std::string> work = Entries(board.work);
    work.erase("DELETE.ME");  // left by a run-time error
    EXPECT_EQ(work, std::set<std::string>{"KELBRY.CFG"}) << what;
  }
};

// A hung run is killed long before the test's own limit; the test checks
// `timed_out`.
ProcessOptions Guarded() {
  ProcessOptions options;
  options.timeout = std::chrono::seconds(30);
  return options;
}

// The last sequences of a terminal as a normal end leaves it: after the
// last paint, colours reset, the cursor placed and shown.
bool TerminalLeftClean(const std::string& output) {
  const std::string reset = "\x1b[?25h\x1b[0m\x1b[";
  const std::string show = "\x1b[?25h";
  const std::size_t at = output.rfind(reset);
  if (at == std::string::npos || !output.ends_with(show)) return false;
  // Between them only the cursor's place: ROW;COLUMN H.
  const std::string place =
      output.substr(at + reset.size(), output.size() - show.size() - at - reset.size());
  return place.size() >= 4 && place.back() == 'H' &&
         place.find_first_not_of("0123456789;") == place.size() - 1 &&
         std::count(place.begin(), place.end(), ';') == 1;
}

TEST(MainSignalsTest, StopSignalInTheListingStepEndsTheRunByThatSignal) {
  struct Case {
    std::string name;
    int signal;
    bool keyboard;  // a sysop's Ctrl-C, else sent as by kill
  };
  const Case cases[] = {
      {"Ctrl-C", SIGINT, true},
      {"SIGINT", SIGINT, false},
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      {"SIGQUIT", SIGQUIT, false},
      {"SIGUSR1", SIGUSR1, false},
      {"SIGUSR2", SIGUSR2, false},
      {"SIGALRM", SIGALRM, false},
      {"SIGVTALRM", SIGVTALRM, false},
      {"SIGPROF", SIGPROF, false},
      {"SIGXCPU", SIGXCPU, false},
  };
  for (const Case& c : cases) {
    // 200 days of 20 ms pauses: the listing step lasts seconds.
    Scene scene(Users(3, 5), "LOG_DAYS 200\r\n");
    ProcessOptions on_terminal = Guarded();
    on_terminal.terminal = true;
    auto run = scene.board.Start(kToday, 10, on_terminal);
    ASSERT_TRUE(run->ReadUntil("Searching")) << c.name << "\n" << run->output();
    if (c.keyboard) {
      run->Type("\x03");
    } else {
      kill(run->pid(), c.signal);
    }
    const ProcessResult result = run->Wait();
    EXPECT_FALSE(result.timed_out) << c.name;
    EXPECT_EQ(result.signal, c.signal) << c.name << ", exit " << result.exit_code;
    EXPECT_TRUE(TerminalLeftClean(result.output)) << c.name;
    scene.ExpectSafeEnd(c.name);
  }
}

TEST(MainSignalsTest, StopSignalWhileTheOutputIsHeldUp) {
  // A terminal stopped by the sysop's Ctrl-S, a log read by nobody (a
  // pager left waiting, a stuck reader): every write to it waits. A kill
  // from elsewhere (a shutdown, `timeout`, systemd's stop) ends the run
  // all the same, by its signal, leaving what any end leaves.
  {
    Scene scene(Users(3, 5), "LOG_DAYS 200\r\n");
    ProcessOptions on_terminal = Guarded();
    on_terminal.terminal = true;
    auto run = scene.board.Start(kToday, 10, on_terminal);
    ASSERT_TRUE(run->ReadUntil("Searching")) << run->output();
    run->Type("\x13");
    kill(run->pid(), SIGTERM);
    const ProcessResult result = run->Wait();
    EXPECT_FALSE(result.timed_out) << "a stopped terminal";
    EXPECT_EQ(result.signal, SIGTERM) << "a stopped terminal, exit " << result.exit_code;
    scene.ExpectSafeEnd("a stopped terminal");
  }
  {
    // The log of 2,000 listed users is far more than a pipe holds; the
    // FIFO is held open for reading and never read.
    Scene scene(Users(1, 2000), "");
    const fs::path log = scene.board.work / "log";
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    const int unread = open(log.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(unread, 0);
    ProcessOptions options = Guarded();
    options.cwd = scene.board.work.string();
    std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" >log", "sh"};
    for (const std::string& arg : testing::KelbryCommand({scene.board.host.string()}, kToday,
                                                         100, options)) {
      argv.push_back(arg);
    }
    testing::Child run(argv, options);
    const pid_t pid = run.pid();
    const auto full = [unread] {
      int queued = 0;
      const int size = fcntl(unread, F_GETPIPE_SZ);
      return ioctl(unread, FIONREAD, &queued) == 0 && queued + 4096 > size;
    };
    ASSERT_EQ(testing::WaitFor("the run to wait in a write to the full FIFO",
                               [pid, &full] {
                                 return full() && testing::WaitsInSystemCall(pid, SYS_write);
                               }),
              "");
    kill(pid, SIGTERM);
    const ProcessResult result = run.Wait();
    close(unread);
    EXPECT_FALSE(result.timed_out) << "a log nobody reads";
    EXPECT_EQ(result.signal, SIGTERM)
        << "a log nobody reads, exit " << result.exit_code << "\n" << result.output;
    fs::remove(log);
    scene.ExpectSafeEnd("a log nobody reads");
  }
}

TEST(MainSignalsTest, StopSignalDuringThePausesOfOtherPhases) {
  // The banner's second and the 2 s after a failure message wake at once.
  struct Case {
    std::string name;
    std::string config;
    std::string seen;  // on the screen when the signal comes
    bool told = false;  // the failure's line follows the screen
  };
  const Case cases[] = {
      {"banner", "", "Version"},
      {"failure message", "LOG_DAYS 0\r\n", "LOG_DAYS", true},
  };
  for (const Case& c : cases) {
    Scene scene(Users(1, 1), c.config);
    ProcessOptions on_terminal = Guarded();
    on_terminal.terminal = true;
    // pause: the program's own, at real length: one that did not wake would last.
    auto run = scene.board.Start(kToday, 1, on_terminal);
    ASSERT_TRUE(run->ReadUntil(c.seen)) << c.name << "\n" << run->output();
    kill(run->pid(), SIGTERM);
    const ProcessResult result = run->Wait();
    EXPECT_FALSE(result.timed_out) << c.name;
    EXPECT_EQ(result.signal, SIGTERM) << c.name << ", exit " << result.exit_code;
    std::string screen = result.output;
    if (c.told) {
      const std::size_t line = screen.rfind("kelbry: KELBRY.CFG -> ");
      ASSERT_NE(line, std::string::npos) << screen;
      EXPECT_TRUE(screen.ends_with("out of range 1-365\r\n")) << screen;
      screen.erase(line);
    }
    EXPECT_TRUE(TerminalLeftClean(screen)) << c.name;
    scene.ExpectSafeEnd(c.name);
  }
}

TEST(MainSignalsTest, FileSizeLimitIsARunTimeErrorNotADeath) {
  // Room for the scratch file, not for the listings; SIGXFSZ keeps its
  // default action in the child, as under `ulimit -f`.
  Scene scene(Users(1, 20), "");
  ProcessOptions limited = Guarded();
  limited.file_size_limit = 1500;
  limited.separate_error = true;  // the console's last line, from standard output alone
  const ProcessResult run = scene.board.Run(kToday, {}, limited);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 101) << run.output;
  EXPECT_TRUE(run.output.ends_with(".\n") &&
              run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1)
                  .starts_with("Runtime error 101 at "))
      << run.output;
  scene.ExpectSafeEnd("file size limit");
}

TEST(MainSignalsTest, ReaderGoingAwayIsARunTimeErrorNotADeathBySigpipe) {
  // The log of 2,000 listed users is far larger than a pipe holds; the
  // reader stops after 20 KB, in the listing step, as `kelbry DIR | head`.
  Scene scene(Users(1, 2000), "");
  ProcessOptions head = Guarded();
  head.read_limit = 20 * 1024;
  const ProcessResult run = scene.board.Run(kToday, {}, head);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0);
  // A write to a pipe nobody reads: general failure in the errno table.
  EXPECT_EQ(run.exit_code, 31);
  EXPECT_NE(run.output.find("Searching For New Users"), std::string::npos) << run.output;
  scene.ExpectSafeEnd("closed output");
}

TEST(MainSignalsTest, ClosedStandardOutputNeverLandsInAFile) {
  // A closed descriptor 1 would be the next file opened: the log would be
  // written into it. The run goes on with its output discarded.
  Scene scene(Users(2, 3), "");
  ProcessOptions options = Guarded();
  options.cwd = scene.board.work.string();
  const std::string kelbry = testing::KelbryCommand({}, kToday, 100, options).front();
  const ProcessResult run = testing::RunProcess(
      {"sh", "-c", "exec \"$0\" \"$1\" >&- 2>&-", kelbry, scene.board.host.string()}, options);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(scene.complete);
  EXPECT_TRUE(ListingsOf(scene.board) == *scene.complete);
  EXPECT_EQ(Entries(scene.board.work), std::set<std::string>{"KELBRY.CFG"});
}

TEST(MainSignalsTest, TwoRunsAtOnceInOneDirectory) {
  const std::string config = "LOG_DAYS 60\r\n";
  Scene scene(Users(5, 4), config);
  ProcessOptions on_terminal = Guarded();
  on_terminal.terminal = true;
  auto first = scene.board.Start(kToday, 10, on_terminal);
  // The first run holds DELETE.ME from its scan to the end of its listing;
  // held still there, however slow the second is to meet it.
  ASSERT_TRUE(first->ReadUntil("Searching")) << first->output();
  ASSERT_TRUE(first->Hold()) << "the first run ended before it was held\n" << first->output();
  ASSERT_TRUE(fs::exists(scene.board.work / "DELETE.ME")) << "the first run held still too late";
  // The run's user's alone, whatever the umask lets through: nobody else may
  // open it to lock it.
  struct stat scratch {};
  ASSERT_EQ(stat((scene.board.work / "DELETE.ME").c_str(), &scratch), 0);
  EXPECT_EQ(scratch.st_mode & 07777, 0600u);
  EXPECT_EQ(scratch.st_uid, geteuid());
  auto second = scene.board.Start(kToday, 10, on_terminal);
  const ProcessResult refused = second->Wait();
  first->Release();
  const std::vector<ProcessResult> results = {first->Wait(), refused};
  EXPECT_FALSE(results[0].timed_out || results[1].timed_out);
  EXPECT_EQ(results[0].exit_code, 0) << results[0].output;
  EXPECT_EQ(results[1].exit_code, 1) << results[1].output;
  EXPECT_TRUE(testing::EverShown(results[1].output, "Unable to create DELETE.ME!"))
      << results[1].output;
  ASSERT_TRUE(scene.complete);
  EXPECT_TRUE(ListingsOf(scene.board) == *scene.complete);
  EXPECT_EQ(Entries(scene.board.out), (std::set<std::string>{"LOGON.CLR", "LOGON.MSG"}));
  EXPECT_EQ(Entries(scene.board.work), std::set<std::string>{"KELBRY.CFG"});
}

// Whoever may open a DELETE.ME may lock it: one that is not the run's
// user's, or that others may open, is a leftover and replaced; only the run
// user's own private one, locked, is a live run's.
TEST(MainSignalsTest, OnlyARunUsersPrivateScratchFileKeepsARunOut) {
  std::string why_not;
  const std::optional<testing::Unprivileged> nobody =
      testing::FindUnprivilegedForPrograms(why_not);
  if (!nobody || geteuid() != 0) GTEST_SKIP() << "needs root and another user: " << why_not;
  struct Case {
    std::string label;
    bool run_as_nobody;
    bool file_of_nobody;
    unsigned mode;
    bool held_by_nobody;
    bool refused;
  };
  const Case cases[] = {
      {"root's, readable by all, held by nobody", false, false, 0644, true, false},
      {"nobody's, private, held by nobody", false, true, 0600, true, false},
      {"root's, writable by the group, held by root", false, false, 0620, false, false},
      {"root's, private, held by root: a live run's", false, false, 0600, false, true},
      {"as nobody: root's, private, held by root", true, false, 0600, false, false},
      {"as nobody: nobody's, readable by all, held by root", true, true, 0644, false, false},
      {"as nobody: nobody's, private, held by nobody: a live run's", true, true, 0600, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scene scene(Users(2, 2), "");
    DiskBoard& board = scene.board;
    // Open to nobody's runs and locks.
    for (const auto& entry : fs::recursive_directory_iterator(board.temp.path())) {
      fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    }
    fs::permissions(board.temp.path(), fs::perms(0755));
    if (c.run_as_nobody) {
      testing::GiveTo(*nobody, board.work);
      for (const fs::path& own : {board.out, board.out / "LOGON.MSG", board.out / "LOGON.CLR"}) {
        testing::GiveTo(*nobody, own);
      }
    }
    const fs::path scratch = board.work / "DELETE.ME";
    WriteFile(scratch, "ANOTHER RUN'S LINES\r\n");
    if (c.file_of_nobody) testing::GiveTo(*nobody, scratch);
    ASSERT_EQ(chmod(scratch.c_str(), c.mode), 0);
    std::vector<std::string> hold = {"flock", "-x", scratch.string(), "sh", "-c",
                                     "echo held && exec sleep 600"};  // holds: the lock
    if (c.held_by_nobody) hold = testing::AsUnprivileged(*nobody, hold);
    testing::Child holder(hold, Guarded());
    ASSERT_TRUE(holder.ReadUntil("held")) << holder.output();

    ProcessOptions options = Guarded();
    options.cwd = board.work.string();
    std::vector<std::string> argv =
        testing::KelbryCommand({board.host.string()}, kToday, 100, options);
    if (c.run_as_nobody) {
      argv = testing::AsUnprivilegedFromCopy(*nobody, argv, board.temp.path(),
                                             std::exchange(options.env, {}));
    }
    const ProcessResult run = testing::RunProcess(argv, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    if (c.refused) {
      EXPECT_EQ(run.exit_code, 1) << run.output;
      EXPECT_NE(run.output.find("Unable to create DELETE.ME!"), std::string::npos) << run.output;
      EXPECT_EQ(ReadFile(scratch), "ANOTHER RUN'S LINES\r\n");
      EXPECT_TRUE(ListingsOf(board) == (Listings{kOldPlain, kOldColour}));
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.output;
      ASSERT_TRUE(scene.complete);
      EXPECT_TRUE(ListingsOf(board) == *scene.complete);
      EXPECT_FALSE(fs::exists(scratch));
    }
  }
}

}  // namespace
}  // namespace kelbry
