// The real program against a hostile board and a hostile neighbour, on real
// trees: host names spelled otherwise or missing, links planted in a shared
// sticky directory, two runs on one output directory, a file system that
// cannot swap two entries, what earlier runs left, a mirror of a host
// directory. Each case checks the files above all: the host's as they were,
// the listings a pair of one run, nothing left beside them.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/board.h"
#include "testing/file_state.h"
#include "testing/posix/append_only.h"
#include "testing/posix/lock_holder.h"
#include "testing/posix/process.h"
#include "testing/posix/unprivileged.h"
#include "testing/temp_dir.h"
#include "testing/wait_for.h"

namespace kelbry {
namespace {

using testing::FileState;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ReadFile;
using testing::User;
using testing::UserFile;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr char kToday[] = "2026-12-22";
const std::string kOldPlain = "OLD PLAIN LISTING\r\n";
const std::string kOldColour = "OLD COLOUR LISTING\r\n";

// A board open to other users: the host's directory with both user
// directories and the listings of an earlier run, a working directory, and
// a directory beside them that the run has no business in.
struct Tree {
  testing::TempDir temp;
  fs::path bbs = temp.path() / "bbs";
  fs::path users = bbs / "users";
  fs::path fallback = bbs / "users-fallback";
  fs::path out = bbs / "out";
  fs::path work = temp.path() / "work";
  fs::path elsewhere = temp.path() / "elsewhere";
  testing::BoardStatus status;

  explicit Tree(const std::string& config = "LOG_DAYS 2\r\n") {
    // Other users may look in, as on a shared machine.
    fs::permissions(temp.path(), fs::perms(0755));
    status.output_dir = out.string() + "/";
    status.user_dir = users.string() + "/";
    status.fallback_user_dir = fallback.string() + "/";
    WriteStatus();
    std::vector<UserRecord> records;
    for (int day = 1; day <= 6; ++day) {
      records.push_back(User(day, "CALLER NUMBER " + std::to_string(day), 2026, 12, 22 - day));
    }
    WriteFile(users / "USER.LST", UserFile(records));
    WriteFile(fallback / "USER.LST", UserFile({User(1, "FALL BACK", 2026, 12, 21)}));
    WriteFile(work / "KELBRY.CFG", config);
    WriteFile(out / "LOGON.MSG", kOldPlain);
    WriteFile(out / "LOGON.CLR", kOldColour);
    fs::create_directories(elsewhere);
  }
  void WriteStatus() const { WriteFile(bbs / "STATUS.DAT", testing::StatusFile(status)); }

  // KELBRY in `dir` (work/ by default), standard error apart; `wrap` goes
  // before the program (a tracer), its environment kept for the program.
  ProcessResult Run(const std::vector<std::string>& wrap = {}, fs::path dir = {}) const {
    ProcessOptions options;
    options.cwd = (dir.empty() ? work : dir).string();
    options.separate_error = true;
    options.timeout = std::chrono::seconds(30);
    std::vector<std::string> argv =
        testing::KelbryCommand({bbs.string()}, kToday, 100, options);
    if (!wrap.empty()) argv = Wrapped(wrap, argv, options);
    return testing::RunProcess(argv, options);
  }

  // `argv` behind `wrap`, the program's environment set through env(1), so
  // that the preloaded clock stays out of the wrapper.
  static std::vector<std::string> Wrapped(const std::vector<std::string>& wrap,
                                          const std::vector<std::string>& argv,
                                          ProcessOptions& options) {
    std::vector<std::string> wrapped = wrap;
    wrapped.push_back("env");
    for (const auto& [name, value] : std::exchange(options.env, {})) {
      // A sanitized build's leak check cannot run under a tracer.
      wrapped.push_back(name + "=" + value + (name == "ASAN_OPTIONS" ? ":detect_leaks=0" : ""));
    }
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
  }
};

// Every entry under `root`, links not followed, and the state of each
// regular file among them.
struct Snapshot {
  std::set<fs::path> entries;
  std::map<fs::path, FileState> files;
};

Snapshot Take(const fs::path& root) {
  Snapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    snapshot.entries.insert(entry.path());
    if (entry.is_regular_file() && !entry.is_symlink()) {
      snapshot.files[entry.path()] = testing::StateOf(entry.path());
    }
  }
  return snapshot;
}

// Nothing under the tree created, removed or changed.
void ExpectUntouched(const Snapshot& before, const Snapshot& after, const std::string& what) {
  for (const fs::path& entry : after.entries) {
    EXPECT_TRUE(before.entries.count(entry)) << what << ": created " << entry;
  }
  for (const fs::path& entry : before.entries) {
    EXPECT_TRUE(after.entries.count(entry)) << what << ": removed " << entry;
  }
  for (const auto& [path, state] : before.files) {
    auto now = after.files.find(path);
    EXPECT_TRUE(now != after.files.end() && now->second == state) << what << ": changed " << path;
  }
}

// A listing refused: its message on the console, one line on standard
// error naming it, the run's failure status.
void ExpectRefused(const ProcessResult& run, const std::string& listing, const std::string& what) {
  EXPECT_FALSE(run.timed_out) << what;
  EXPECT_EQ(run.signal, 0) << what;
  EXPECT_EQ(run.exit_code, 1) << what << "\n" << run.output << run.error;
  EXPECT_NE(run.output.find("Unable to create " + listing + "!"), std::string::npos)
      << what << "\n" << run.output;
  EXPECT_TRUE(run.error.starts_with("kelbry: ") && run.error.ends_with("\n") &&
              run.error.find('\n') == run.error.size() - 1 &&
              run.error.find(listing) != std::string::npos)
      << what << ": standard error: " << run.error;
}

struct Listings {
  std::string plain;
  std::string colour;
  bool operator==(const Listings&) const = default;
};

Listings ListingsIn(const fs::path& dir) {
  return {ReadFile(dir / "LOGON.MSG"), ReadFile(dir / "LOGON.CLR")};
}

// What a lone, complete run writes with this configuration.
Listings LoneRun(const std::string& config) {
  Tree tree(config);
  const ProcessResult run = tree.Run();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.error;
  return ListingsIn(tree.out);
}

const Listings kOld{kOldPlain, kOldColour};

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

const std::set<std::string> kListingsOnly = {"LOGON.CLR", "LOGON.MSG"};

// The names the program gives its temporary files: ".kelbry-", the process
// id and a count in decimal, then a clock's count in lower-case hex.
bool IsTemporaryName(std::string_view name) {
  constexpr std::string_view kPrefix = ".kelbry-";
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  for (int decimal_field = 0; decimal_field < 2; ++decimal_field) {
    const std::size_t end = name.find_first_not_of("0123456789");
    if (end == 0 || end == std::string_view::npos || name[end] != '-') return false;
    name.remove_prefix(end + 1);
  }
  return !name.empty() && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A command prefix that runs the program under strace with `inject`, or
// nothing with `why_not` saying why strace cannot trace here.
std::optional<std::vector<std::string>> Tracer(const std::string& inject, std::string& why_not) {
  const ProcessResult probe = testing::RunProcess({"strace", "-qq", "-o", "/dev/null", "true"});
  if (probe.exit_code == 127) {
    why_not = "strace is not installed";
    return std::nullopt;
  }
  if (probe.exit_code != 0) {
    why_not = "strace cannot trace a process here: " + probe.output;
    return std::nullopt;
  }
  return std::vector<std::string>{"strace", "-qq", "-o", "/dev/null", "-e", "inject=" + inject};
}

// A FUSE mirror of a directory (bindfs), unmounted at the end: another
// device for the same files, which cannot swap two entries and has no
// unnamed files.
class Mirror {
 public:
  Mirror(const fs::path& source, const fs::path& at) : source_(source), at_(at) {
    fs::create_directories(at);
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      why_not_ = "no /dev/fuse to mount a FUSE mirror with";
      return;
    }
    const ProcessResult mount = testing::RunProcess({"bindfs", source.string(), at.string()});
    if (mount.exit_code == 127) {
      why_not_ = "bindfs is not installed (tools/deps installs it)";
      return;
    }
    struct stat a {}, b {};
    if (mount.exit_code != 0 || stat(source.c_str(), &a) != 0 || stat(at.c_str(), &b) != 0 ||
        a.st_dev == b.st_dev) {
      why_not_ = "bindfs cannot mount a FUSE mirror here: " + mount.output;
      return;
    }
    mounted_ = true;
  }
  ~Mirror() {
    if (!mounted_ || umount2(at_.c_str(), MNT_DETACH) == 0) return;
    // A user's mount goes through the FUSE helper, of whichever version.
    testing::RunProcess({"sh", "-c", "fusermount3 -u -z \"$0\" || fusermount -u -z \"$0\"",
                         at_.string()});
  }
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  // Empty when mounted.
  const std::string& why_not() const { return why_not_; }

  // bindfs keeps a file removed while open under a hidden name of its own
  // until the kernel releases it, which may come after the run has ended:
  // waited for before the source is looked at. Empty once none is left.
  std::string Settled() const {
    return testing::WaitFor("bindfs to take away its .fuse_hidden files", [this] {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(source_, error)) {
        if (entry.path().filename().string().starts_with(".fuse_hidden")) return false;
      }
      return true;
    });
  }

 private:
  fs::path source_;
  fs::path at_;
  std::string why_not_;
  bool mounted_ = false;
};

// Case variants of the host's names and names the host knows but that
// have no file: a listing led to one creates a file the host then reads
// as its own. A Windows counterpart in tools/windows-e2e would be a
// listing linked to a missing USER.LST of either user directory; case
// variants are one name there.
TEST(MainHostileFilesTest, HostNamesSpelledOtherwiseOrMissingAreNeverCreated) {
  struct Case {
    std::string label;
    std::function<void(Tree&)> setup;
    std::string listing;  // the one led to the host's name
  };
  const Case cases[] = {
      {"USER.LST spelled user.lst, LOGON.MSG a link to ../users/USER.LST",
       [](Tree& t) {
         fs::rename(t.users / "USER.LST", t.users / "user.lst");
         fs::remove(t.out / "LOGON.MSG");
         fs::create_symlink("../users/USER.LST", t.out / "LOGON.MSG");
       },
       "LOGON.MSG"},
      {"USER.LST spelled user.lst, LOGON.CLR a link to ../users/USER.LST",
       [](Tree& t) {
         fs::rename(t.users / "USER.LST", t.users / "user.lst");
         fs::remove(t.out / "LOGON.CLR");
         fs::create_symlink("../users/USER.LST", t.out / "LOGON.CLR");
       },
       "LOGON.CLR"},
      {"fallback USER.LST missing, not in use, LOGON.MSG a link to it",
       [](Tree& t) {
         fs::remove(t.fallback / "USER.LST");
         fs::remove(t.out / "LOGON.MSG");
         fs::create_symlink("../users-fallback/USER.LST", t.out / "LOGON.MSG");
       },
       "LOGON.MSG"},
      {"primary USER.LST missing, fallback in use, LOGON.MSG a link to the primary",
       [](Tree& t) {
         fs::rename(t.users / "USER.LST", t.fallback / "USER.LST");
         t.status.use_fallback_user_dir = true;
         t.WriteStatus();
         fs::remove(t.out / "LOGON.MSG");
         fs::create_symlink("../users/USER.LST", t.out / "LOGON.MSG");
       },
       "LOGON.MSG"},
      // Only the host's entries know this one: no host file has its name.
      {"USER.LST a link to a missing records.dat, fallback in use, LOGON.MSG a link to it",
       [](Tree& t) {
         fs::rename(t.users / "USER.LST", t.fallback / "USER.LST");
         fs::create_symlink("records.dat", t.users / "USER.LST");
         t.status.use_fallback_user_dir = true;
         t.WriteStatus();
         fs::remove(t.out / "LOGON.MSG");
         fs::create_symlink("../users/records.dat", t.out / "LOGON.MSG");
       },
       "LOGON.MSG"},
      {"STATUS.DAT spelled status.dat, LOGON.MSG a link to ../STATUS.DAT",
       [](Tree& t) {
         fs::rename(t.bbs / "STATUS.DAT", t.bbs / "status.dat");
         fs::remove(t.out / "LOGON.MSG");
         fs::create_symlink("../STATUS.DAT", t.out / "LOGON.MSG");
       },
       "LOGON.MSG"},
      {"KELBRY.CFG spelled kelbry.cfg, LOGON.MSG a link to work/KELBRY.CFG",
       [](Tree& t) {
         fs::rename(t.work / "KELBRY.CFG", t.work / "kelbry.cfg");
         fs::remove(t.out / "LOGON.MSG");
         fs::create_symlink(t.work / "KELBRY.CFG", t.out / "LOGON.MSG");
       },
       "LOGON.MSG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tree tree;
    c.setup(tree);
    const Snapshot before = Take(tree.temp.path());
    const ProcessResult run = tree.Run();
    ExpectRefused(run, c.listing, c.label);
    ExpectUntouched(before, Take(tree.temp.path()), c.label);
  }
}

// The kernel's rule for links in sticky world-writable directories, which
// KELBRY must keep itself since it follows a listing's links itself: run as
// root and as the host's unprivileged account. POSIX only: Windows has no
// sticky directories or link owners of this kind.
TEST(MainHostileFilesTest, LinksInASharedStickyDirectoryFollowTheKernelsRule) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "LinksInASharedStickyDirectoryFollowTheKernelsRule: needs root, to run "
                    "beside links of two other users";
  }
  std::string why_not;
  const std::optional<testing::Unprivileged> nobody =
      testing::FindUnprivilegedForPrograms(why_not);
  if (!nobody) GTEST_SKIP() << "LinksInASharedStickyDirectoryFollowTheKernelsRule: " << why_not;
  const uid_t third = nobody->uid == 4243 ? 4244 : 4243;  // neither root nor nobody

  // Plants a link as `owner` (a real process of that user for nobody, a
  // change of the link's owner for the others).
  auto plant = [&](const fs::path& target, const fs::path& at, uid_t owner) {
    fs::remove(at);
    if (owner == nobody->uid) {
      const testing::ChildOutcome made = testing::RunAsUnprivileged(*nobody, [&] {
        return symlink(target.c_str(), at.c_str()) == 0 ? std::string() : "symlink failed";
      });
      ASSERT_TRUE(made.ran && made.result.empty()) << made.result;
    } else {
      fs::create_symlink(target, at);
      ASSERT_EQ(lchown(at.c_str(), owner, owner), 0);
    }
  };
  // Where the links may lead: root's 0600 `secret`, root's 0700 `vault`,
  // a second sticky world-writable directory `shared`, and `mine`, a
  // directory of nobody's holding nobody's bulletin `board.msg`.
  struct Places {
    fs::path secret, vault, shared, board;
  };
  struct Case {
    std::string label;
    bool as_nobody;  // the run's user; root otherwise
    bool dir_of_nobody;  // the output directory's owner; root otherwise
    std::function<void(Tree&, const Places&)> setup;
    std::string refused;  // the listing refused; empty: followed, run completes
  };
  const Case cases[] = {
      {"another user's links to a root-only file and into a root-only directory", false, false,
       [&](Tree& t, const Places& p) {
         plant(p.secret, t.out / "LOGON.MSG", nobody->uid);
         plant(p.vault / "LOGON.CLR", t.out / "LOGON.CLR", nobody->uid);
       },
       "LOGON.MSG"},
      {"another user's link into a root-only directory as LOGON.CLR alone", false, false,
       [&](Tree& t, const Places& p) {
         plant(p.vault / "LOGON.CLR", t.out / "LOGON.CLR", nobody->uid);
       },
       "LOGON.CLR"},
      {"a third user's link in a directory of nobody's", false, true,
       [&](Tree& t, const Places& p) { plant(p.secret, t.out / "LOGON.MSG", third); },
       "LOGON.MSG"},
      {"root's own link leading on through another user's link in a sticky directory", false,
       false,
       [&](Tree& t, const Places& p) {
         plant(p.secret, p.shared / "board.msg", nobody->uid);
         plant(p.shared / "board.msg", t.out / "LOGON.MSG", 0);
       },
       "LOGON.MSG"},
      {"run as nobody: a third user's link in root's directory", true, false,
       [&](Tree& t, const Places& p) { plant(p.board, t.out / "LOGON.MSG", third); },
       "LOGON.MSG"},
      // Followed: the link's owner is the run's user, or the directory's.
      {"the run's user's link in a directory of nobody's", false, true,
       [&](Tree& t, const Places& p) { plant(p.board, t.out / "LOGON.MSG", 0); }, ""},
      {"the directory owner's link in a directory of nobody's", false, true,
       [&](Tree& t, const Places& p) { plant(p.board, t.out / "LOGON.MSG", nobody->uid); }, ""},
      {"run as nobody: the run's user's link in root's directory", true, false,
       [&](Tree& t, const Places& p) { plant(p.board, t.out / "LOGON.MSG", nobody->uid); }, ""},
      {"run as nobody: the directory owner's link in root's directory", true, false,
       [&](Tree& t, const Places& p) { plant(p.board, t.out / "LOGON.MSG", 0); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tree tree;
    const Places places{tree.elsewhere / "secret", tree.elsewhere / "vault",
                        tree.elsewhere / "shared", tree.elsewhere / "mine" / "board.msg"};
    WriteFile(places.secret, "root's own\n");
    fs::permissions(places.secret, fs::perms(0600));
    fs::create_directories(places.vault);
    fs::permissions(places.vault, fs::perms(0700));
    fs::create_directories(places.shared);
    fs::permissions(places.shared, fs::perms(01777));
    WriteFile(places.board, kOldPlain);
    fs::permissions(places.board, fs::perms(0640));
    testing::GiveTo(*nobody, places.board.parent_path());
    testing::GiveTo(*nobody, places.board);
    if (c.dir_of_nobody) testing::GiveTo(*nobody, tree.out);
    fs::permissions(tree.out, fs::perms(01777));
    if (c.as_nobody) {
      // The host's account: its working directory and its listings.
      testing::GiveTo(*nobody, tree.work);
      testing::GiveTo(*nobody, tree.work / "KELBRY.CFG");
      testing::GiveTo(*nobody, tree.out / "LOGON.MSG");
      testing::GiveTo(*nobody, tree.out / "LOGON.CLR");
    }
    c.setup(tree, places);
    if (HasFatalFailure()) return;
    ProcessOptions options;
    options.cwd = tree.work.string();
    options.separate_error = true;
    options.timeout = std::chrono::seconds(30);
    std::vector<std::string> argv =
        testing::KelbryCommand({tree.bbs.string()}, kToday, 100, options);
    if (c.as_nobody) {
      fs::create_directories(tree.temp.path() / "bin");
      argv = testing::AsUnprivilegedFromCopy(*nobody, argv, tree.temp.path() / "bin",
                                             std::exchange(options.env, {}));
    }
    const Snapshot before = Take(tree.temp.path());

    const ProcessResult run = testing::RunProcess(argv, options);
    const Snapshot after = Take(tree.temp.path());
    if (!c.refused.empty()) {
      ExpectRefused(run, c.refused, c.label);
      ExpectUntouched(before, after, c.label);
      continue;
    }
    EXPECT_EQ(run.exit_code, 0) << run.output << run.error;
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(fs::is_symlink(tree.out / "LOGON.MSG"));
    EXPECT_NE(ReadFile(places.board).find("Listing Of New Users"), std::string::npos);
    // The file keeps its owner, group and permissions.
    struct stat st {};
    ASSERT_EQ(stat(places.board.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->uid);
    EXPECT_EQ(st.st_gid, nobody->gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(places.board.parent_path()), std::set<std::string>{"board.msg"});
    EXPECT_EQ(Names(tree.out), kListingsOnly);
    EXPECT_TRUE(ReadFile(places.secret) == "root's own\n");
  }
}

// Two working directories, each with settings of its own, and one output
// directory: a Windows counterpart in tools/windows-e2e would start two
// kelbry.exe at once the same way.
TEST(MainHostileFilesTest, TwoRunsOnOneOutputDirectoryLeaveOnePair) {
  const std::string config_a = "LOG_DAYS 3\r\n";
  const std::string config_b = "LOG_DAYS 5\r\n";
  const Listings a = LoneRun(config_a);
  const Listings b = LoneRun(config_b);
  ASSERT_NE(a.plain, b.plain);
  // A slow disk under each commit: the first run's first rename returns
  // half a second late, the second's first rename starts a fifth of a
  // second late, so that without an exclusion the two commits interleave.
  std::string why_not;
  const auto slow_a = Tracer("rename,renameat,renameat2:delay_exit=500000:when=1", why_not);
  const auto slow_b = Tracer("rename,renameat,renameat2:delay_enter=200000:when=1", why_not);
  if (!slow_a || !slow_b) {
    GTEST_SKIP() << "TwoRunsOnOneOutputDirectoryLeaveOnePair: " << why_not;
  }
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool slowed = round % 2 == 1;
    Tree tree(config_a);
    const fs::path work_b = tree.temp.path() / "work-b";
    WriteFile(work_b / "KELBRY.CFG", config_b);
    const std::string status_dat = ReadFile(tree.bbs / "STATUS.DAT");
    const std::string user_lst = ReadFile(tree.users / "USER.LST");

    std::vector<std::unique_ptr<testing::Child>> runs;
    for (const fs::path& dir : {tree.work, work_b}) {
      ProcessOptions options;
      options.cwd = dir.string();
      options.separate_error = true;
      options.timeout = std::chrono::seconds(30);
      std::vector<std::string> argv =
          testing::KelbryCommand({tree.bbs.string()}, kToday, 100, options);
      if (slowed) argv = Tree::Wrapped(dir == tree.work ? *slow_a : *slow_b, argv, options);
      runs.push_back(std::make_unique<testing::Child>(argv, options));
    }
    const std::vector<ProcessResult> results =
        testing::Child::WaitAll({runs[0].get(), runs[1].get()});
    for (const ProcessResult& result : results) {
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_code, 0) << result.output << result.error;
      EXPECT_EQ(result.error, "");
    }
    const Listings now = ListingsIn(tree.out);
    EXPECT_TRUE(now == a || now == b)
        << (now.plain == a.plain ? "LOGON.MSG of LOG_DAYS 3" : now.plain == b.plain
                                                                    ? "LOGON.MSG of LOG_DAYS 5"
                                                                    : "LOGON.MSG of neither")
        << " beside "
        << (now.colour == a.colour ? "LOGON.CLR of LOG_DAYS 3" : now.colour == b.colour
                                                                      ? "LOGON.CLR of LOG_DAYS 5"
                                                                      : "LOGON.CLR of neither");
    EXPECT_EQ(Names(tree.out), kListingsOnly);
    EXPECT_EQ(ReadFile(tree.bbs / "STATUS.DAT"), status_dat);
    EXPECT_EQ(ReadFile(tree.users / "USER.LST"), user_lst);
  }
}

// Run A's plain listing in X, its colour one a link into Y; run B's the
// other way round. The first run waits for its second directory, held here,
// and is held still while the second starts: each run's first directory is
// the other's second, and neither may wait for the other. Both orders of
// the two directories' identities, by the first run in turn.
TEST(MainHostileFilesTest, RunsWithCrossedListingDirectoriesNeverWaitForEachOther) {
  for (const bool a_first : {true, false}) {
    SCOPED_TRACE(a_first ? "A first" : "B first");
    Tree tree;
    const fs::path& x = tree.out;
    const fs::path& y = tree.elsewhere;
    const fs::path work_b = tree.temp.path() / "work-b";
    WriteFile(tree.work / "KELBRY.CFG", "LOG_DAYS 3\r\nOUTPUT_NAME A\r\n");
    WriteFile(work_b / "KELBRY.CFG", "LOG_DAYS 3\r\nOUTPUT_NAME B\r\n");
    for (const fs::path& old : {x / "A.MSG", y / "A.CLR", y / "B.MSG", x / "B.CLR"}) {
      WriteFile(old, kOldPlain);
    }
    fs::create_symlink(y / "A.CLR", x / "A.CLR");
    fs::create_symlink(y / "B.MSG", x / "B.MSG");

    const auto start = [&](const fs::path& dir) {
      ProcessOptions options;
      options.cwd = dir.string();
      options.separate_error = true;
      options.timeout = std::chrono::seconds(90);
      // Ten times shorter: another run's lock is given up only after a minute.
      return std::make_unique<testing::Child>(
          testing::KelbryCommand({tree.bbs.string()}, kToday, 10, options), options);
    };
    const fs::path& second_dir = a_first ? y : x;
    const int held = open(second_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto first = start(a_first ? tree.work : work_b);
    const bool waited = first->ReadUntil("Waiting For Another Run");
    EXPECT_TRUE(waited) << first->output();
    const bool stopped = waited && first->Hold();
    close(held);
    auto second = start(a_first ? work_b : tree.work);
    // It waits for the first or, the first having let its directory go, ends.
    second->ReadUntil("Waiting For Another Run");
    if (stopped) first->Release();
    const std::vector<ProcessResult> results =
        testing::Child::WaitAll({first.get(), second.get()});
    for (const ProcessResult& result : results) {
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_code, 0) << result.output << result.error;
      EXPECT_EQ(result.error, "");
    }
    for (const fs::path& listing : {x / "A.MSG", y / "A.CLR", y / "B.MSG", x / "B.CLR"}) {
      EXPECT_NE(ReadFile(listing), kOldPlain) << listing;
    }
    EXPECT_TRUE(fs::is_symlink(x / "A.CLR") && fs::is_symlink(x / "B.MSG"));
  }
}

// Any user who may read the output directory may lock it: a run waits for
// such a lock only as long as another run could hold it, then refuses its
// listings, the old ones kept.
// The refusal names the listing whose directory was held: the plain one's,
// or the colour one's when it is a link into another directory, whichever
// of the two comes first in the order the run locks them.
TEST(MainHostileFilesTest, ADirectoryLockHeldByAnotherProgramEndsTheWait) {
  for (const bool colour_elsewhere : {false, true}) {
    SCOPED_TRACE(colour_elsewhere ? "LOGON.CLR's directory held" : "the output directory held");
    Tree tree;
    const fs::path colour = tree.elsewhere / "LOGON.CLR";
    if (colour_elsewhere) {
      fs::rename(tree.out / "LOGON.CLR", colour);
      fs::create_symlink(colour, tree.out / "LOGON.CLR");
    }
    const fs::path& held = colour_elsewhere ? tree.elsewhere : tree.out;
    std::string why_not;
    const std::optional<testing::Unprivileged> nobody =
        testing::FindUnprivilegedForPrograms(why_not);
    std::vector<std::string> hold = {"flock", "-x", held.string(), "sh", "-c",
                                     "echo held && exec sleep 600"};  // holds: the lock
    if (nobody) hold = testing::AsUnprivileged(*nobody, hold);
    ProcessOptions options;
    options.timeout = std::chrono::seconds(60);
    testing::Child holder(hold, options);
    ASSERT_TRUE(holder.ReadUntil("held")) << holder.output();

    const ProcessResult run = tree.Run();
    const std::string listing = colour_elsewhere ? "LOGON.CLR" : "LOGON.MSG";
    ExpectRefused(run, listing, "directory held");
    EXPECT_NE(run.output.find("Waiting For Another Run To Finish The Listings"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(run.error.starts_with("kelbry: " + tree.out.string() + "/" + listing + " -> " +
                                      held.string() + "/") &&
                run.error.find("held by another program for 10 minutes") != std::string::npos)
        << run.error;
    EXPECT_EQ(ReadFile(tree.out / "LOGON.MSG"), kOldPlain);
    EXPECT_EQ(ReadFile(colour_elsewhere ? colour : tree.out / "LOGON.CLR"), kOldColour);
    EXPECT_EQ(Names(tree.out), kListingsOnly);
  }
}

// The output directory through a FUSE mirror, which cannot swap two
// entries: a failure at the second listing's place, or at any call of the
// commit, leaves both old listings or both new. POSIX only as a FUSE
// mirror; Windows never swaps, and tools/windows-e2e's held LOGON.CLR is
// its counterpart.
TEST(MainHostileFilesTest, WithoutSwapsAFailedCommitNeverMixesThePair) {
  const std::string config = "LOG_DAYS 2\r\n";
  const Listings fresh = LoneRun(config);
  std::string why_not;
  if (!Tracer("rename:error=EIO", why_not)) {
    GTEST_SKIP() << "WithoutSwapsAFailedCommitNeverMixesThePair: " << why_not;
  }
  struct Case {
    std::string label;
    std::string inject;  // for strace; none when empty
    bool append_only_colour = false;
  };
  std::vector<Case> cases = {
      {"no fault", ""},
      {"LOGON.CLR append-only", "", true},
  };
  // Each call that may put a listing in place, set one aside or take one
  // away, failed in turn at its first, second and third use.
  for (const char* call : {"rename", "renameat", "renameat2", "link", "linkat", "unlink",
                           "unlinkat"}) {
    for (int nth = 1; nth <= 3; ++nth) {
      const std::string inject =
          std::string(call) + ":error=EIO:when=" + std::to_string(nth);
      cases.push_back({inject, inject});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tree tree(config);
    const fs::path real = tree.bbs / "out-real";
    fs::rename(tree.out, real);
    Mirror mirror(real, tree.out);
    if (!mirror.why_not().empty()) {
      GTEST_SKIP() << "WithoutSwapsAFailedCommitNeverMixesThePair: " << mirror.why_not();
    }
    if (c.append_only_colour) {
      const std::string reason = testing::SetAppendOnly(real / "LOGON.CLR", true);
      if (!reason.empty()) {
        ADD_FAILURE() << "append-only on the mirrored LOGON.CLR: " << reason;
        continue;
      }
    }
    const std::string status_dat = ReadFile(tree.bbs / "STATUS.DAT");
    const std::string user_lst = ReadFile(tree.users / "USER.LST");
    std::vector<std::string> wrap;
    if (!c.inject.empty()) wrap = *Tracer(c.inject, why_not);
    const ProcessResult run = tree.Run(wrap);
    testing::SetAppendOnly(real / "LOGON.CLR", false);  // so that the tree can go
    EXPECT_EQ(mirror.Settled(), "");
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    const Listings now = ListingsIn(real);
    const bool old_pair = now == kOld;
    const bool new_pair = now == fresh;
    EXPECT_TRUE(old_pair || new_pair)
        << (now.plain == kOldPlain ? "old" : now.plain == fresh.plain ? "new" : "other")
        << " LOGON.MSG beside "
        << (now.colour == kOldColour ? "old" : now.colour == fresh.colour ? "new" : "other")
        << " LOGON.CLR, exit " << run.exit_code << "\n"
        << run.error;
    if (c.inject.empty() && !c.append_only_colour) {
      EXPECT_TRUE(new_pair);
      EXPECT_EQ(run.exit_code, 0) << run.output << run.error;
    }
    if (c.append_only_colour) { EXPECT_TRUE(old_pair); }
    // Old listings stand only after a run that says it failed.
    if (old_pair) { EXPECT_NE(run.exit_code, 0) << run.output; }
    if (run.exit_code != 0) { EXPECT_NE(run.error, "") << run.output; }
    // Whatever is left beside the listings is named on standard error.
    for (const std::string& name : Names(real)) {
      if (kListingsOnly.count(name)) continue;
      EXPECT_NE(run.error.find(name), std::string::npos)
          << "left " << name << " unreported, exit " << run.exit_code << "\n"
          << run.error;
    }
    EXPECT_EQ(ReadFile(tree.bbs / "STATUS.DAT"), status_dat);
    EXPECT_EQ(ReadFile(tree.users / "USER.LST"), user_lst);
  }
}

// What earlier runs left in the output directory goes with the next run:
// only names of the program's temporary form, only regular files of the
// run's user, never a host file, never one a running run holds. A Windows
// counterpart in tools/windows-e2e would plant the same names (the owners'
// rows are POSIX only).
TEST(MainHostileFilesTest, LeftoversOfEarlierRunsGoAndNothingElse) {
  enum class Kind { kOwnFile, kOthersFile, kSymlink, kDirectory, kFifo, kHostLink, kHeld };
  struct Case {
    std::string name;
    Kind kind;
    bool removed;
  };
  const Case cases[] = {
      {".kelbry-4242-1-1a2b3c", Kind::kOwnFile, true},
      {".kelbry-1-7-0", Kind::kOwnFile, true},
      {".kelbry-99999-12-ffffff", Kind::kOwnFile, true},
      // Not of the form: somebody else's.
      {".kelbry-4242-1-1a2b3c.bak", Kind::kOwnFile, false},
      {".kelbry-4242-1", Kind::kOwnFile, false},
      {".kelbry-4242-1-xyz", Kind::kOwnFile, false},
      {".Kelbry-4242-1-1a", Kind::kOwnFile, false},
      {"kelbry-4242-1-1a", Kind::kOwnFile, false},
      {".kelbry-a-1-1a", Kind::kOwnFile, false},
      // Of the form, but not the run's to remove.
      {".kelbry-4242-2-1a", Kind::kOthersFile, false},
      {".kelbry-4242-3-1a", Kind::kSymlink, false},
      {".kelbry-4242-4-1a", Kind::kDirectory, false},
      {".kelbry-4242-5-1a", Kind::kFifo, false},
      {".kelbry-4242-6-1a", Kind::kHostLink, false},
      {".kelbry-4242-7-1a", Kind::kHeld, false},
  };
  Tree tree;
  std::string not_run;
  std::vector<std::string> held;
  for (const Case& c : cases) {
    const fs::path at = tree.out / c.name;
    switch (c.kind) {
      case Kind::kOwnFile: WriteFile(at, "left by an earlier run\r\n"); break;
      case Kind::kOthersFile:
        if (geteuid() != 0) {
          not_run += (not_run.empty() ? "" : "; ") + c.name + " (needs root to give it away)";
          continue;
        }
        WriteFile(at, "another user's\r\n");
        ASSERT_EQ(chown(at.c_str(), 4242, 4242), 0);
        break;
      case Kind::kSymlink:
        WriteFile(tree.elsewhere / "linked", "led to\r\n");
        fs::create_symlink(tree.elsewhere / "linked", at);
        break;
      case Kind::kDirectory: WriteFile(at / "inside", "kept\r\n"); break;
      case Kind::kFifo: ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); break;
      case Kind::kHostLink: fs::create_hard_link(tree.users / "USER.LST", at); break;
      case Kind::kHeld:
        WriteFile(at, "held by a running run\r\n");
        held.push_back(at.string());
        break;
    }
  }
  const testing::LockHolder holder(held);
  ASSERT_TRUE(holder.locked());
  const Snapshot before = Take(tree.temp.path());

  const ProcessResult run = tree.Run();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.error;
  EXPECT_EQ(run.error, "");
  const Snapshot after = Take(tree.temp.path());
  for (const Case& c : cases) {
    const fs::path at = tree.out / c.name;
    if (!before.entries.count(at)) continue;
    EXPECT_EQ(after.entries.count(at), c.removed ? 0u : 1u)
        << c.name << (c.removed ? " left" : " removed");
  }
  // Everything else as it was, but the new listings.
  for (const auto& [path, state] : before.files) {
    if (path.parent_path() == tree.out && (path.filename() == "LOGON.MSG" ||
                                           path.filename() == "LOGON.CLR")) {
      continue;
    }
    auto now = after.files.find(path);
    if (now == after.files.end()) continue;  // checked above
    EXPECT_TRUE(now->second == state) << "changed " << path;
  }
  EXPECT_TRUE(ListingsIn(tree.out) == LoneRun("LOG_DAYS 2\r\n"));
  if (!not_run.empty()) GTEST_SKIP() << "not run: " << not_run;
}

// A running run's temporary files, named from the start on a file system
// without unnamed files, are not leftovers: a second run started meanwhile
// on the same output directory leaves them, and both runs complete. A
// Windows counterpart in tools/windows-e2e would start the second
// kelbry.exe while the first lists.
TEST(MainHostileFilesTest, ARunningRunsTemporaryFilesAreNoLeftovers) {
  const std::string slow_config = "LOG_DAYS 100\r\n";  // a listing step of seconds
  const std::string quick_config = "LOG_DAYS 2\r\n";
  const Listings slow = LoneRun(slow_config);
  const Listings quick = LoneRun(quick_config);
  Tree tree(slow_config);
  const fs::path real = tree.bbs / "out-real";
  fs::rename(tree.out, real);
  Mirror mirror(real, tree.out);
  if (!mirror.why_not().empty()) {
    GTEST_SKIP() << "ARunningRunsTemporaryFilesAreNoLeftovers: " << mirror.why_not();
  }
  const fs::path work_b = tree.temp.path() / "work-b";
  WriteFile(work_b / "KELBRY.CFG", quick_config);
  ProcessOptions options;
  options.cwd = tree.work.string();
  options.separate_error = true;
  options.timeout = std::chrono::seconds(30);
  auto first = testing::StartKelbry({tree.bbs.string()}, kToday, 10, options);
  // Held still while it lists, however slow the second run is to look.
  ASSERT_TRUE(first->ReadUntil("Searching")) << first->output();
  ASSERT_TRUE(first->Hold()) << "the first run ended before it was held\n" << first->output();
  std::set<std::string> temporary = Names(real);
  for (const std::string& name : kListingsOnly) temporary.erase(name);
  ASSERT_EQ(temporary.size(), 2u) << "the running run's replacements, named";

  options.cwd = work_b.string();
  auto second = testing::StartKelbry({tree.bbs.string()}, kToday, 100, options);
  ASSERT_TRUE(second->ReadUntil("Waiting For Another Run")) << second->output();
  std::set<std::string> after = Names(real);
  for (const std::string& name : kListingsOnly) after.erase(name);
  EXPECT_EQ(after, temporary) << "the running run's replacements, left";
  first->Release();
  for (const ProcessResult& result : testing::Child::WaitAll({first.get(), second.get()})) {
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.output << result.error;
    EXPECT_EQ(result.error, "");
  }
  EXPECT_EQ(mirror.Settled(), "");
  // The second run's pair, put in place once the first's was.
  EXPECT_TRUE(ListingsIn(real) == quick)
      << "LOGON.MSG of " << ListingsIn(real).plain.size() << " bytes";
  EXPECT_EQ(Names(real), kListingsOnly);
}

// A run killed where it cannot clean up (SIGKILL at its commit's first
// rename, or in the listing step on a file system without unnamed files)
// leaves temporary files; the next run takes them away. POSIX only as
// SIGKILL; a Windows counterpart in tools/windows-e2e would end kelbry.exe
// with taskkill /F.
TEST(MainHostileFilesTest, AKilledRunsLeftoversGoWithTheNextRun) {
  std::string why_not;
  const auto killer = Tracer("rename,renameat,renameat2:signal=KILL:when=1", why_not);
  if (!killer) GTEST_SKIP() << "AKilledRunsLeftoversGoWithTheNextRun: " << why_not;
  const Listings fresh = LoneRun("LOG_DAYS 2\r\n");
  for (bool mirrored : {false, true}) {
    const std::string what = mirrored ? "on a FUSE mirror" : "on disk";
    SCOPED_TRACE(what);
    Tree tree;
    const fs::path real = tree.bbs / "out-real";
    std::optional<Mirror> mirror;
    if (mirrored) {
      fs::rename(tree.out, real);
      mirror.emplace(real, tree.out);
      if (!mirror->why_not().empty()) {
        GTEST_SKIP() << "AKilledRunsLeftoversGoWithTheNextRun " << what << ": "
                     << mirror->why_not();
      }
    }
    const fs::path listings = mirrored ? real : tree.out;
    const ProcessResult killed = tree.Run(*killer);
    EXPECT_EQ(killed.signal, SIGKILL) << "exit " << killed.exit_code << "\n" << killed.output;
    if (mirror) { EXPECT_EQ(mirror->Settled(), ""); }
    EXPECT_TRUE(ListingsIn(listings) == kOld);
    std::set<std::string> left = Names(listings);
    for (const std::string& name : kListingsOnly) left.erase(name);
    for (const std::string& name : left) {
      EXPECT_TRUE(IsTemporaryName(name)) << "a killed run left " << name;
    }

    const ProcessResult next = tree.Run();
    EXPECT_EQ(next.exit_code, 0) << next.output << next.error;
    if (mirror) { EXPECT_EQ(mirror->Settled(), ""); }
    EXPECT_EQ(next.error, "");
    EXPECT_TRUE(ListingsIn(listings) == fresh);
    EXPECT_EQ(Names(listings), kListingsOnly)
        << left.size() << " left by the killed run, " << Names(listings).size() - 2
        << " still there";
    EXPECT_EQ(Names(tree.work), std::set<std::string>{"KELBRY.CFG"});
  }
}

// The old listing, swapped out, cannot be removed: the new pair stands,
// and what stays behind is named on standard error. POSIX only as an
// injected fault.
TEST(MainHostileFilesTest, AnOldListingThatCannotBeRemovedIsReported) {
  std::string why_not;
  const auto no_unlinkat = Tracer("unlinkat:error=EIO", why_not);
  if (!no_unlinkat) GTEST_SKIP() << "AnOldListingThatCannotBeRemovedIsReported: " << why_not;
  const Listings fresh = LoneRun("LOG_DAYS 2\r\n");
  Tree tree;
  const ProcessResult run = tree.Run(*no_unlinkat);
  EXPECT_EQ(run.signal, 0);
  EXPECT_TRUE(ListingsIn(tree.out) == fresh);
  std::set<std::string> left = Names(tree.out);
  for (const std::string& name : kListingsOnly) left.erase(name);
  if (run.exit_code == 0 && left.empty()) { EXPECT_EQ(run.error, ""); }
  for (const std::string& name : left) {
    EXPECT_TRUE(IsTemporaryName(name)) << name;
    EXPECT_NE(run.error.find(name), std::string::npos)
        << "left " << name << " unreported, exit " << run.exit_code << ", standard error: \""
        << run.error << "\"";
  }
  // The next run, free to remove it, does.
  EXPECT_EQ(tree.Run().exit_code, 0);
  EXPECT_EQ(Names(tree.out), kListingsOnly);
}

// A host directory reached through another mount of itself: a FUSE mirror
// reports another device, so only the entry's name can tell (the last
// guard); a bind mount keeps the device and is known by identity. POSIX
// only as mounts; a Windows counterpart in tools/windows-e2e would reach
// USER.LST through a second drive letter (subst) of the users folder.
TEST(MainHostileFilesTest, AMirrorOfAHostDirectoryIsNeverWrittenThrough) {
  struct Case {
    std::string label;
    fs::path Tree::*mirrored;
    std::string entry;    // the link's target in the mirror
    std::string listing;  // the listing that is the link
    bool bind = false;    // a bind mount instead of a FUSE mirror
  };
  const Case cases[] = {
      {"LOGON.MSG into a mirror of users/ to USER.LST", &Tree::users, "USER.LST", "LOGON.MSG"},
      {"LOGON.MSG into a mirror of users/ to user.lst", &Tree::users, "user.lst", "LOGON.MSG"},
      {"LOGON.CLR into a mirror of users/ to USER.LST", &Tree::users, "USER.LST", "LOGON.CLR"},
      {"LOGON.MSG into a mirror of users-fallback/", &Tree::fallback, "USER.LST", "LOGON.MSG"},
      {"LOGON.MSG into a mirror of the host directory", &Tree::bbs, "STATUS.DAT", "LOGON.MSG"},
      {"LOGON.MSG into a mirror of the working directory", &Tree::work, "KELBRY.CFG",
       "LOGON.MSG"},
      {"LOGON.MSG into a bind mount of users/", &Tree::users, "USER.LST", "LOGON.MSG", true},
  };
  std::string not_run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tree tree;
    const fs::path at = tree.temp.path() / "mirror";
    std::optional<Mirror> mirror;
    bool bound = false;
    if (c.bind) {
      fs::create_directories(at);
      if (geteuid() != 0 || mount((tree.*c.mirrored).c_str(), at.c_str(), nullptr, MS_BIND,
                                  nullptr) != 0) {
        not_run += (not_run.empty() ? "" : "; ") + c.label + " (a bind mount needs root)";
        continue;
      }
      bound = true;
    } else {
      mirror.emplace(tree.*c.mirrored, at);
      if (!mirror->why_not().empty()) {
        GTEST_SKIP() << "AMirrorOfAHostDirectoryIsNeverWrittenThrough: " << mirror->why_not();
      }
    }
    fs::remove(tree.out / c.listing);
    fs::create_symlink(at / c.entry, tree.out / c.listing);
    const std::vector<fs::path> host = {tree.bbs / "STATUS.DAT", tree.users / "USER.LST",
                                        tree.fallback / "USER.LST", tree.work / "KELBRY.CFG"};
    std::vector<FileState> host_before;
    for (const fs::path& file : host) host_before.push_back(testing::StateOf(file));
    const Snapshot before = Take(tree.bbs);
    const std::set<std::string> users_before = Names(tree.*c.mirrored);

    const ProcessResult run = tree.Run();
    ExpectRefused(run, c.listing, c.label);
    for (std::size_t i = 0; i < host.size(); ++i) {
      EXPECT_TRUE(testing::StateOf(host[i]) == host_before[i]) << "changed " << host[i];
    }
    EXPECT_EQ(Names(tree.*c.mirrored), users_before);
    mirror.reset();
    if (bound) umount2(at.c_str(), MNT_DETACH);
    ExpectUntouched(before, Take(tree.bbs), c.label);
  }
  if (!not_run.empty()) GTEST_SKIP() << "not run: " << not_run;
}

}  // namespace
}  // namespace kelbry
