// The real program with a failure or a signal injected at each system call
// from the first sync of the new listings to its exit, by strace. POSIX
// only: on Windows the commit is the same rules' (StopSignalTest.*, run
// under wine), Win32FilesTest.AStopBeforeThePointOfNoReturnKeepsBothOldListings
// ends a commit on the real adapter, and tools/windows-e2e a run by Ctrl-C.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

using testing::DiskBoard;
using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr char kToday[] = "2026-12-22";
constexpr char kMark[] = "; new listings in place";

std::vector<UserRecord> Users() {
  return {testing::User(1, "ANNE", 2026, 12, 21), testing::User(2, "BERT", 2026, 12, 19)};
}

struct Listings {
  std::optional<std::string> plain;
  std::optional<std::string> colour;
  bool operator==(const Listings&) const = default;
};

std::optional<std::string> Contents(const fs::path& path) {
  if (!fs::exists(path)) return std::nullopt;
  return ReadFile(path);
}

Listings ListingsOf(const DiskBoard& board) {
  return {Contents(board.out / "LOGON.MSG"), Contents(board.out / "LOGON.CLR")};
}

struct Traced {
  testing::ProcessResult result;
  std::vector<std::string> calls;  // strace's lines, signals' lines left out
};

// KELBRY on the board under strace with `inject` ("" for none).
Traced RunTraced(const DiskBoard& board, const std::string& inject) {
  testing::ProcessOptions kelbry_env;
  const std::vector<std::string> kelbry =
      testing::KelbryCommand({board.host.string()}, kToday, 100, kelbry_env);
  const fs::path trace = board.temp.path() / "trace";
  std::vector<std::string> argv = {"strace", "-qq", "-o", trace.string()};
  if (!inject.empty()) argv.insert(argv.end(), {"-e", "inject=" + inject});
  // For KELBRY alone, not for strace.
  for (const auto& [name, value] : kelbry_env.env) argv.insert(argv.end(), {"-E", name + "=" + value});
  argv.insert(argv.end(), kelbry.begin(), kelbry.end());
  testing::ProcessOptions options;
  options.cwd = board.work.string();
  options.separate_error = true;
  options.timeout = std::chrono::seconds(60);
  options.faketime = kelbry_env.faketime;
  Traced traced{testing::RunProcess(argv, options), {}};
  const std::string text = ReadFile(trace);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (!line.starts_with("---") && !line.starts_with("+++")) traced.calls.push_back(line);
    at = end + 1;
  }
  fs::remove(trace);
  return traced;
}

std::string CallName(const std::string& line) { return line.substr(0, line.find('(')); }

// A call as it shows in any run: the board's place, numbers and the hex of
// temporary names made alike, the result left out.
std::string Shape(const std::string& line, const DiskBoard& board) {
  // strace pads the call out to a column before " = RESULT".
  std::size_t end = 0;
  while ((end = line.find(')', end)) != std::string::npos) {
    const std::size_t equals = line.find_first_not_of(' ', end + 1);
    if (equals != std::string::npos && line.compare(equals, 2, "= ") == 0) break;
    ++end;
  }
  std::string shape = line.substr(0, end == std::string::npos ? line.size() : end + 1);
  // A call the run was killed in shows unfinished.
  if (const std::size_t cut = shape.find(" <unfinished"); cut != std::string::npos) {
    shape.erase(cut);
    while (!shape.empty() && (shape.back() == ' ' || shape.back() == ',')) shape.pop_back();
  }
  const std::string root = board.temp.path().string();
  for (std::size_t at; (at = shape.find(root)) != std::string::npos;) shape.replace(at, root.size(), "ROOT");
  for (std::size_t i = shape.find('('); i < shape.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(shape[i])) || (shape[i] >= 'a' && shape[i] <= 'f')) {
      shape[i] = '#';
    }
  }
  shape.erase(std::unique(shape.begin(), shape.end(),
                          [](char a, char b) { return a == '#' && b == '#'; }),
              shape.end());
  // What the call writes back is not shown when it fails.
  for (const char* written : {", {", ", [", ", #x"}) shape = shape.substr(0, shape.find(written));
  return shape;
}

struct Call {
  std::string name;
  int nth;  // of the calls of that name, from 1, as strace's when= counts
  std::string shape;
};

// The calls of a run from the first sync of a listing to the exit.
std::vector<Call> CommitCalls(const Traced& run, const DiskBoard& board) {
  std::vector<Call> calls;
  std::map<std::string, int> seen;
  bool in_commit = false;
  for (const std::string& line : run.calls) {
    const std::string name = CallName(line);
    const int nth = ++seen[name];
    in_commit = in_commit || name == "fsync";
    if (in_commit && name != "exit_group" && name != "rt_sigreturn") {
      calls.push_back({name, nth, Shape(line, board)});
    }
  }
  return calls;
}

// The call strace was told to hit, as it shows in `run`.
std::string HitShape(const Traced& run, const Call& call, const DiskBoard& board) {
  int nth = 0;
  for (const std::string& line : run.calls) {
    if (CallName(line) == call.name && ++nth == call.nth) return Shape(line, board);
  }
  return "(not reached)";
}

// A board with listings of an earlier night, or a first night without.
struct Night {
  bool earlier;
  DiskBoard board{Users()};
  Listings old;

  explicit Night(bool with_earlier) : earlier(with_earlier) {
    if (earlier) {
      WriteFile(board.out / "LOGON.MSG", "the old plain listing\r\n");
      WriteFile(board.out / "LOGON.CLR", "\x1b[2Jthe old colour listing\r\n\x10\r\n");
    }
    old = ListingsOf(board);
  }
};

// A run on a night of its own with `what` injected at `call`.
struct Hit {
  std::unique_ptr<Night> night;
  Traced run;
};
Hit RunHitting(bool earlier, const Call& call, const std::string& what) {
  Hit hit;
  hit.night = std::make_unique<Night>(earlier);
  hit.run = RunTraced(hit.night->board, call.name + ":" + what + ":when=" + std::to_string(call.nth));
  return hit;
}

bool StraceWorks(std::string& why_not) {
  Night night(false);
  const Traced run = RunTraced(night.board, "");
  if (run.result.exit_code == 0 && !run.calls.empty()) return true;
  why_not = "strace cannot trace here (tools/deps installs it; tracing needs ptrace): " +
            run.result.error;
  return false;
}

TEST(MainCommitTest, FailureOrStopSignalAtEachCallOfTheCommit) {
  std::string why_not;
  if (!StraceWorks(why_not)) GTEST_SKIP() << "FailureOrStopSignalAtEachCallOfTheCommit skipped: " << why_not;
  for (const bool earlier : {true, false}) {
    Night reference(earlier);
    const Traced plain = RunTraced(reference.board, "");
    ASSERT_EQ(plain.result.exit_code, 0) << plain.result.output << plain.result.error;
    const Listings fresh = ListingsOf(reference.board);
    const std::vector<Call> calls = CommitCalls(plain, reference.board);
    ASSERT_GE(calls.size(), 6u);
    enum class Outcome { kEnded, kCompleted, kFailed };
    // `what` injected at `call`, `sent` the signal (0 for the failure).
    const auto check = [&](const Call& call, const std::string& what, int sent) {
      const Hit hit = RunHitting(earlier, call, what);
      const Night& night = *hit.night;
      const Traced& run = hit.run;
      const std::string name = (earlier ? "" : "first night, ") + what + " at " + call.shape;
      EXPECT_EQ(HitShape(run, call, night.board), call.shape)
          << name << ", exit " << run.result.exit_code << "\n" << run.result.error;
      const Listings now = ListingsOf(night.board);
      const testing::ProcessResult& r = run.result;
      EXPECT_FALSE(r.timed_out) << name;
      const bool marked = r.error.find(kMark) != std::string::npos;
      // A failure has its line on standard error.
      if (r.exit_code != 0 && r.signal == 0) {
        EXPECT_TRUE(r.error.starts_with("kelbry: ") || r.error.starts_with("Runtime error "))
            << name << ": " << r.error;
      }
      if (r.signal != 0) {
        // Ended by the signal: the old listings stand.
        EXPECT_EQ(r.signal, sent) << name;
        EXPECT_TRUE(now == night.old) << name << ": new or mixed listings, ended by signal";
        return Outcome::kEnded;
      }
      if (r.exit_code == 0) {
        EXPECT_TRUE(now == fresh) << name << ": exit 0 without both new listings";
        EXPECT_EQ(r.error, "") << name;
        EXPECT_FALSE(fs::exists(night.board.work / "DELETE.ME")) << name;
        return Outcome::kCompleted;
      }
      if (now == fresh) {
        EXPECT_TRUE(marked) << name << ": new listings, the failure not marked: " << r.error;
      } else {
        EXPECT_TRUE(now == night.old) << name << ": a mixed pair, exit " << r.exit_code;
        EXPECT_FALSE(marked) << name << ": " << r.error;
      }
      return Outcome::kFailed;
    };
    // A failure and SIGTERM at every call; the last call SIGTERM ends the
    // run at and the first it is held past.
    std::optional<std::size_t> last_ended;
    std::optional<std::size_t> first_held;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      check(calls[i], "error=EIO", 0);
      const Outcome outcome = check(calls[i], "signal=SIGTERM", SIGTERM);
      if (outcome == Outcome::kEnded) last_ended = i;
      if (outcome == Outcome::kCompleted && !first_held) first_held = i;
    }
    ASSERT_TRUE(last_ended && first_held) << "SIGTERM neither ended a run nor was held past";
    EXPECT_LT(*last_ended, *first_held);
    if (!earlier) continue;
    // Every other stop signal on both sides of the point of no return.
    for (const int signal :
         {SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
      const std::string what = "signal=SIG" + std::string(sigabbrev_np(signal));
      EXPECT_EQ(check(calls[*last_ended], what, signal), Outcome::kEnded) << what;
      EXPECT_EQ(check(calls[*first_held], what, signal), Outcome::kCompleted) << what;
    }
  }
}

// A file system that keeps no permissions (FAT through FUSE answers
// ENOSYS) still takes the listings over earlier ones; any other refusal of
// the old listing's permissions keeps the old pair.
TEST(MainCommitTest, PermissionsTheFileSystemCannotKeepAreDoneWithout) {
  std::string why_not;
  if (!StraceWorks(why_not)) GTEST_SKIP() << why_not;
  Night reference(true);
  ASSERT_EQ(RunTraced(reference.board, "").result.exit_code, 0);
  const Listings fresh = ListingsOf(reference.board);
  struct Case {
    const char* errno_name;
    bool completes;
  };
  for (const Case& c : {Case{"ENOSYS", true}, Case{"EOPNOTSUPP", true}, Case{"EIO", false}}) {
    Night night(true);
    const Traced run = RunTraced(night.board, std::string("fchmod:error=") + c.errno_name);
    if (c.completes) {
      EXPECT_EQ(run.result.exit_code, 0) << c.errno_name << ": " << run.result.error;
      EXPECT_EQ(run.result.error, "") << c.errno_name;
      EXPECT_TRUE(ListingsOf(night.board) == fresh) << c.errno_name;
    } else {
      EXPECT_NE(run.result.exit_code, 0) << c.errno_name;
      EXPECT_TRUE(ListingsOf(night.board) == night.old) << c.errno_name;
    }
  }
}

TEST(MainCommitTest, SigkillAtEachCallOfTheCommitIsMendedByTheNextRun) {
  // Nothing holds SIGKILL: between the two renames it leaves the new plain
  // listing beside the old colour one. The next run puts a pair in place.
  std::string why_not;
  if (!StraceWorks(why_not)) GTEST_SKIP() << "SigkillAtEachCallOfTheCommitIsMendedByTheNextRun skipped: " << why_not;
  Night reference(true);
  const Traced plain = RunTraced(reference.board, "");
  ASSERT_EQ(plain.result.exit_code, 0) << plain.result.output << plain.result.error;
  const Listings fresh = ListingsOf(reference.board);
  for (const Call& call : CommitCalls(plain, reference.board)) {
    const Hit hit = RunHitting(true, call, "signal=SIGKILL");
    const Night& night = *hit.night;
    const Traced& run = hit.run;
    const std::string name = "SIGKILL at " + call.shape;
    ASSERT_EQ(HitShape(run, call, night.board), call.shape) << name;
    EXPECT_EQ(run.result.signal, SIGKILL) << name;
    const Listings now = ListingsOf(night.board);
    const Listings between{fresh.plain, night.old.colour};
    EXPECT_TRUE(now == night.old || now == fresh || now == between) << name;
    const testing::ProcessResult next = night.board.Run(kToday);
    EXPECT_EQ(next.exit_code, 0) << name << "\n" << next.output;
    EXPECT_TRUE(ListingsOf(night.board) == fresh) << name;
  }
}

}  // namespace
}  // namespace kelbry
