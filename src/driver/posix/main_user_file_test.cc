// The real program choosing USER.LST as an account that may not write it:
// the existence test asks for write access, so standard error names each
// place tried and why, and tells of a user file passed over for the
// fallback even when the run goes on.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"
#include "testing/posix/unprivileged.h"

namespace kelbry {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;

// One day after the date of both users, so LOG_DAYS 1 still lists them.
const std::string kToday = "2026-12-22";
// Compared byte for byte within standard error, so a change of the program's wording has to be
// made here too.
const std::string kNotWritable =
    "not writable by this account: the existence test needs write access, though KELBRY never "
    "writes USER.LST";
// Follows the primary's reason only where the run went on with the fallback; a primary that is
// merely missing is passed over silently.
const std::string kReadInstead = "; the fallback directory's was read instead";

enum class Primary { kReadOnly, kUnreadable, kMissing, kDirectory };

// One row of the table: the state of the two user files, whether STATUS.DAT permits the fallback,
// and what the run must then return, list and report.
struct Case {
  std::string label;
  Primary primary;
  bool fallback_allowed;
  // Written whether or not the fallback is allowed; the rows that forbid it have the file present,
  // which shows that it stays unread.
  bool fallback_file;
  int exit_code;
  std::string listed;  // whose user the listing shows; "" for no listing
  // "PRIMARY: reason" or "FALLBACK: reason", in the order told.
  std::vector<std::string> lines;
};

// Without an allowed fallback a read-only primary is read and nothing is reported, while an
// unreadable one still ends the run.
std::vector<Case> Cases() {
  return {
      {"read-only, no fallback file", Primary::kReadOnly, true, false, 1, "",
       {"PRIMARY: " + kNotWritable, "FALLBACK: no such file"}},
      {"read-only, the fallback's read", Primary::kReadOnly, true, true, 0, "Fallback",
       {"PRIMARY: " + kNotWritable + kReadInstead}},
      {"read-only, no fallback allowed: read", Primary::kReadOnly, false, true, 0, "Primary", {}},
      {"unreadable, no fallback file", Primary::kUnreadable, true, false, 1, "",
       {"PRIMARY: permission denied", "FALLBACK: no such file"}},
      {"unreadable, the fallback's read", Primary::kUnreadable, true, true, 0, "Fallback",
       {"PRIMARY: permission denied" + kReadInstead}},
      {"unreadable, no fallback allowed", Primary::kUnreadable, false, true, 1, "",
       {"PRIMARY: permission denied"}},
      {"missing from both", Primary::kMissing, true, false, 1, "",
       {"PRIMARY: no such file", "FALLBACK: no such file"}},
      {"missing, the fallback's read without a word", Primary::kMissing, true, true, 0,
       "Fallback", {}},
      {"a directory in its place, no fallback file", Primary::kDirectory, true, false, 1, "",
       {"PRIMARY: is a directory", "FALLBACK: no such file"}},
      {"a directory in its place, the fallback's read", Primary::kDirectory, true, true, 0,
       "Fallback", {"PRIMARY: is a directory" + kReadInstead}},
  };
}

// Readable for `who`, the working and output directories its own.
void OpenTo(const testing::Unprivileged& who, const testing::DiskBoard& board) {
  // Symbolic links are skipped because fs::permissions follows them and would change their target
  // instead.
  for (const auto& entry : fs::recursive_directory_iterator(board.temp.path())) {
    if (!entry.is_symlink()) {
      fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    }
  }
  // The recursive iterator yields only what lies below the directory, so the top needs its own
  // call.
  fs::permissions(board.temp.path(), fs::perms(0755));
  testing::GiveTo(who, board.work);
  testing::GiveTo(who, board.out);
}

TEST(MainUserFileTest, EachPlaceTriedIsTold) {
  std::string why_not;
  // Mode bits do not hold root back, so the program must run as an account that they bind.
  const std::optional<testing::Unprivileged> who = testing::FindUnprivilegedForPrograms(why_not);
  if (!who) GTEST_SKIP() << why_not;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    testing::DiskBoard board{{testing::User(1, "PRIMARY USER", 2026, 12, 21)}, "LOG_DAYS 1\r\n"};
    testing::BoardStatus status = board.Status();
    status.use_fallback_user_dir = c.fallback_allowed;
    board.WriteStatus(status);
    const fs::path primary = board.users / "USER.LST";
    const fs::path fallback = board.host / "fallback" / "USER.LST";
    fs::create_directories(fallback.parent_path());
    if (c.fallback_file) {
      WriteFile(fallback, testing::UserFile({testing::User(1, "FALLBACK USER", 2026, 12, 21)}));
    }
    // The file has to go first, since a directory cannot be created under a name that a file
    // holds.
    if (c.primary == Primary::kMissing || c.primary == Primary::kDirectory) fs::remove(primary);
    if (c.primary == Primary::kDirectory) fs::create_directory(primary);
    // Resets every file to 0644, so the modes under test can only be set after it.
    OpenTo(*who, board);
    if (c.primary == Primary::kReadOnly) fs::permissions(primary, fs::perms(0444));
    if (c.primary == Primary::kUnreadable) fs::permissions(primary, fs::perms::none);

    testing::ProcessOptions options;
    options.cwd = board.work.string();
    options.separate_error = true;
    options.timeout = std::chrono::seconds(20);
    std::vector<std::string> argv =
        testing::KelbryCommand({board.host.string()}, kToday, 100, options);
    // The exchange hands the environment to the wrapped command and leaves options.env empty for
    // RunProcess.
    argv = testing::AsUnprivilegedFromCopy(*who, argv, board.temp.path(),
                                           std::exchange(options.env, {}));
    const testing::ProcessResult run = testing::RunProcess(argv, options);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output << run.error;

    std::string expected;
    for (const std::string& line : c.lines) {
      const bool first = line.starts_with("PRIMARY: ");
      const fs::path& file = first ? primary : fallback;
      const std::string dir = first ? status.user_dir : status.fallback_user_dir;
      // Only the parent is made canonical, because fs::canonical fails on a path that does not
      // exist and USER.LST may be missing.
      const fs::path real = fs::canonical(file.parent_path()) / file.filename();
      // Cuts at the first ": " only, so "PRIMARY: no such file" gives "no such file" and a later
      // colon inside the reason survives.
      expected += "kelbry: " + dir + "USER.LST -> " + real.string() + ": " +
                  line.substr(line.find(": ") + 2) + "\n";
    }
    // Compares the whole text, so a row without lines demands an empty standard error.
    EXPECT_EQ(run.error, expected);
    const std::string listing = testing::ReadFile(board.out / "LOGON.MSG");
    if (c.listed.empty()) {
      EXPECT_TRUE(listing.empty());
      EXPECT_TRUE(run.output.ends_with("Unable to access USER.LST!\n")) << run.output;
    } else {
      // Both files hold a user number 1, so only the name, listed as "Fallback User" for the
      // stored "FALLBACK USER", tells which one was read.
      EXPECT_NE(listing.find(c.listed + " User #1"), std::string::npos) << listing;
    }
    std::error_code ignored;  // so that the board can be removed
    // The error_code overload does not throw where the primary is missing, and `add` keeps the
    // other mode bits.
    fs::permissions(primary, fs::perms::owner_all, fs::perm_options::add, ignored);
  }
}

}  // namespace
}  // namespace kelbry
