// The real program on a tree where a neighbour made a twin of a board's
// directory, a name that differs only in case. POSIX only: Windows matches
// case itself, so its folders hold no such twins (and a case-sensitive one
// is matched exactly, never guessed).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/board.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"
#include "testing/posix/unprivileged.h"

namespace kelbry {
namespace {

using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr char kToday[] = "2026-12-22";

// The sysop's board in pub/board, its users in users/ and its listings in
// pub/out/; a neighbour's board, its users and its output directory in
// evil/. pub/ is shared, as a world-writable sticky directory is: anybody
// may add a name to it.
struct Tree {
  testing::TempDir temp;
  fs::path root = temp.path();
  fs::path work = root / "work";

  Tree() {
    fs::create_directories(root / "pub/out");
    fs::create_directories(root / "evil/out");
    fs::permissions(root / "pub", fs::perms::all | fs::perms::sticky_bit);
    WriteFile(root / "users/USER.LST", testing::UserFile({testing::User(1, "ANNE", 2026, 12, 21)}));
    WriteFile(root / "evil/USER.LST", testing::UserFile({testing::User(1, "EVE", 2026, 12, 21)}));
    WriteFile(work / "KELBRY.CFG", "");
    Board(root / "pub/board", root.string() + "/PUB/OUT/");
  }

  void Board(const fs::path& dir, const std::string& output_dir,
             const std::string& user_dir = "") const {
    testing::BoardStatus status;
    status.output_dir = output_dir;
    status.user_dir = user_dir.empty() ? root.string() + "/users/" : user_dir;
    status.fallback_user_dir = root.string() + "/none/";
    WriteFile(dir / "STATUS.DAT", testing::StatusFile(status));
  }
  // The neighbour's twin of `dir`, with the board or the output directory
  // it holds; theirs where an unprivileged user can be had.
  void Twin(const fs::path& twin, const std::function<void()>& fill) const {
    fs::create_directories(twin);
    fill();
    std::string why_not;
    if (auto who = testing::FindUnprivileged(why_not)) {
      for (const auto& entry : fs::recursive_directory_iterator(twin)) {
        testing::GiveTo(*who, entry.path());
      }
      testing::GiveTo(*who, twin);
    }
  }
};

TEST(MainTwinDirsTest, TwinDirectoriesAreNeverGuessed) {
  struct Case {
    std::string name;
    std::function<void(const Tree&)> twin;
    std::string parameter;  // under the tree
    int exit_code;
    std::string error;  // in the line on standard error, "" for none
  };
  const std::string twins = "more than one entry matches: ";
  const Case cases[] = {
      {"the parameter as typed wins over the twin of its board",
       [](const Tree& t) {
         t.Twin(t.root / "pub/BOARD", [&] { t.Board(t.root / "pub/BOARD", t.root.string() + "/EVIL/OUT/", t.root.string() + "/EVIL/"); });
       },
       "pub/board", 0, ""},
      {"a spelling of the parameter neither twin has",
       [](const Tree& t) {
         t.Twin(t.root / "pub/BOARD", [&] { t.Board(t.root / "pub/BOARD", t.root.string() + "/EVIL/OUT/", t.root.string() + "/EVIL/"); });
       },
       "pub/Board", 1, twins + "BOARD, board"},
      {"an output directory stored in STATUS.DAT that has a twin, exact match or not",
       [](const Tree& t) { t.Twin(t.root / "PUB", [&] { fs::create_directories(t.root / "PUB/OUT"); }); },
       "pub/board", 1, twins + "PUB, pub"},
      {"twins that are one directory",
       [](const Tree& t) { fs::create_directory_symlink("pub", t.root / "PUB"); },
       "pub/board", 0, ""},
      {"no twin", [](const Tree&) {}, "pub/board", 0, ""},
  };
  for (const Case& c : cases) {
    Tree tree;
    c.twin(tree);
    testing::ProcessOptions options;
    options.cwd = tree.work.string();
    options.separate_error = true;
    const testing::ProcessResult run =
        testing::RunKelbry({(tree.root / c.parameter).string()}, kToday, options);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << run.output << run.error;
    if (c.error.empty()) {
      EXPECT_EQ(run.error, "") << c.name;
    } else {
      EXPECT_NE(run.error.find(c.error), std::string::npos) << c.name << ": " << run.error;
      EXPECT_EQ(run.error.find('\n'), run.error.size() - 1) << c.name << ": " << run.error;
    }
    // The sysop's listing or none; never one in the neighbour's directories,
    // never one of the neighbour's users.
    EXPECT_EQ(fs::exists(tree.root / "pub/out/LOGON.MSG"), c.exit_code == 0) << c.name;
    EXPECT_EQ(ReadFile(tree.root / "pub/out/LOGON.MSG").find("Eve"), std::string::npos) << c.name;
    EXPECT_FALSE(fs::exists(tree.root / "evil/out/LOGON.MSG")) << c.name;
    EXPECT_FALSE(fs::exists(tree.root / "PUB/OUT/LOGON.MSG") &&
                 !fs::is_symlink(tree.root / "PUB"))
        << c.name;
  }
}

TEST(MainTwinDirsTest, TwinDriveEntriesAreNeverGuessed) {
  // A drive letter is an entry of the working directory: "c:" the sysop's
  // link to pub/, "C:" a neighbour's to evil/, which holds a board too.
  struct Case {
    std::string name;
    std::string parameter;
    std::string output_dir;  // "" for pub/out/ by its absolute path
    bool twin;
    int exit_code;
    std::string entry = "c:";  // the sysop's
  };
  const Case cases[] = {
      {"the drive as typed wins over its twin", "c:\\board", "", true, 0},
      {"a drive stored in STATUS.DAT that has a twin", "c:\\board", "C:\\OUT\\", true, 1},
      {"no twin", "C:\\BOARD", "C:\\OUT\\", false, 0},
      {"a drive typed in the other case than its one entry", "c:\\board", "C:\\OUT\\", false,
       0, "C:"},
  };
  for (const Case& c : cases) {
    Tree tree;
    const std::string out = c.output_dir.empty() ? tree.root.string() + "/pub/out/" : c.output_dir;
    tree.Board(tree.root / "pub/board", out);
    tree.Board(tree.root / "evil/board", tree.root.string() + "/evil/out/",
               tree.root.string() + "/evil/");
    fs::create_directory_symlink(tree.root / "pub", tree.work / c.entry);
    if (c.twin) fs::create_directory_symlink(tree.root / "evil", tree.work / "C:");
    testing::ProcessOptions options;
    options.cwd = tree.work.string();
    options.separate_error = true;
    const testing::ProcessResult run = testing::RunKelbry({c.parameter}, kToday, options);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << run.output << run.error;
    if (c.exit_code != 0) {
      EXPECT_NE(run.error.find("more than one entry matches: C:, c:"), std::string::npos)
          << c.name << ": " << run.error;
    } else {
      EXPECT_EQ(run.error, "") << c.name;
    }
    EXPECT_EQ(fs::exists(tree.root / "pub/out/LOGON.MSG"), c.exit_code == 0) << c.name;
    EXPECT_FALSE(fs::exists(tree.root / "evil/out/LOGON.MSG")) << c.name;
  }
}

TEST(MainTwinDirsTest, ADirectoryThatMayBeSearchedButNotReadKeepsItsExactNames) {
  // pub/ of mode 0711, as a home directory often is: the run, not root,
  // cannot list it for twins, so the exact names it is given stand.
  std::string why_not;
  const std::optional<testing::Unprivileged> who = testing::FindUnprivilegedForPrograms(why_not);
  if (!who) {
    GTEST_SKIP() << "ADirectoryThatMayBeSearchedButNotReadKeepsItsExactNames skipped: " << why_not;
  }
  Tree tree;
  tree.Board(tree.root / "pub/board", tree.root.string() + "/pub/out/");
  fs::permissions(tree.root, fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
  fs::permissions(tree.root / "pub", fs::perms::owner_all | fs::perms::group_exec |
                                         fs::perms::others_exec);
  testing::GiveTo(*who, tree.work);
  testing::GiveTo(*who, tree.root / "pub/out");
  testing::ProcessOptions options;
  options.cwd = tree.work.string();
  options.separate_error = true;
  std::vector<std::string> argv =
      testing::KelbryCommand({(tree.root / "pub/board").string()}, kToday, 100, options);
  argv = testing::AsUnprivilegedFromCopy(*who, argv, tree.root, std::exchange(options.env, {}));
  const testing::ProcessResult run = testing::RunProcess(argv, options);
  EXPECT_EQ(run.exit_code, 0) << run.output << run.error;
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(fs::exists(tree.root / "pub/out/LOGON.MSG"));
}

}  // namespace
}  // namespace kelbry
