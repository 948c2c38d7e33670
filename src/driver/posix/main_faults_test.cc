// The real program against hostile host files and a host that changes
// them while it runs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

using Board = testing::DiskBoard;
using testing::InDir;
using testing::ReadFile;
using testing::TempDir;
using testing::User;
using testing::UserFile;
using testing::WriteFile;
namespace fs = std::filesystem;

// Standard error kept apart, so the console's last line is read alone.
testing::ProcessOptions Apart(testing::ProcessOptions options = {}) {
  options.separate_error = true;
  return options;
}

// True when the run ended as the program ends a run: complete, with a
// reported failure, or with a run-time error report as its last line; and
// standard error holds at most the one line that names a file.
::testing::AssertionResult EndedInOrder(const testing::ProcessResult& run) {
  const bool error_line =
      run.error.empty() ||
      (run.error.starts_with("kelbry: ") && run.error.find('\n') == run.error.size() - 1);
  if (!error_line || (run.exit_code == 0 && !run.error.empty())) {
    return ::testing::AssertionFailure() << "standard error: " << run.error;
  }
  if (run.signal != 0) {
    return ::testing::AssertionFailure() << "killed by signal " << run.signal << "\n"
                                         << run.output;
  }
  bool complete = run.exit_code == 0 && run.output.ends_with(" on this Day\n");
  bool reported = run.exit_code == 1;
  std::size_t last = run.output.rfind('\n', run.output.size() - 2);
  bool run_time = run.exit_code > 1 &&
                  run.output.substr(last + 1).starts_with(
                      "Runtime error " + std::to_string(run.exit_code) + " at ");
  if (complete || reported || run_time) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exit " << run.exit_code << "\n" << run.output;
}

TEST(MainFaultsTest, UserFileShrinkingAndGrowingDuringTheScan) {
  std::vector<UserRecord> users;
  for (int n = 1; n <= 20000; ++n) users.push_back(User(n, "USER", 2026, 12, 21 - n % 7));
  const std::string full = UserFile(users);
  Board board({}, "LOG_DAYS 3\r\n");
  const fs::path user_list = board.users / "USER.LST";

  for (int round = 0; round < 5; ++round) {
    WriteFile(user_list, full);
    pid_t host = fork();
    if (host == 0) {
      // Another node truncating and appending as fast as it can.
      std::minstd_rand random(static_cast<unsigned>(round));
      for (;;) {
        std::error_code ignored;
        fs::resize_file(user_list, random() % full.size(), ignored);
        FILE* out = std::fopen(user_list.c_str(), "ab");
        if (out != nullptr) {
          std::fwrite(full.data() + 585, 1, 585 * (random() % 200), out);
          std::fclose(out);
        }
      }
    }
    testing::ProcessResult run = board.Run("2026-12-22", {}, Apart());
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    EXPECT_TRUE(EndedInOrder(run)) << "round " << round;
  }
}

TEST(MainFaultsTest, GarbageDirectoryFieldsNeverWriteElsewhere) {
  struct Case {
    std::string name;
    std::string output_dir;  // relative names are made inside the board
    std::string user_dir;
    std::string expect;  // a text the run must show
  };
  Board board({User(1, "A", 2026, 12, 21)});
  const std::string host = board.host.string() + "/";
  const std::string users = board.users.string() + "/";
  const Case cases[] = {
      {"control bytes", host + "out\x01\x1b[2J\n/", users, "Unable to create LOGON.MSG!"},
      {"output dir is a file", host + "STATUS.DAT/", users, "Unable to create LOGON.MSG!"},
      {"user dir is a file", host, host + "STATUS.DAT/", "Unable to access USER.LST!"},
      {"over-long", host + std::string(255 - host.size(), 'x'), users,
       "Unable to create LOGON.MSG!"},
      {"empty", "", "", "Unable to access USER.LST!"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::BoardStatus status;
    status.output_dir = c.output_dir;
    status.user_dir = c.user_dir;
    board.WriteStatus(status);
    const std::string status_bytes = ReadFile(board.host / "STATUS.DAT");
    WriteFile(dir.path() / "KELBRY.CFG", "");
    std::set<fs::path> before;
    for (const auto& entry : fs::recursive_directory_iterator(board.host)) {
      before.insert(entry.path());
    }
    testing::ProcessResult run = board.Run("2026-12-22", {}, Apart(InDir(dir.path())));
    EXPECT_TRUE(EndedInOrder(run)) << c.name;
    EXPECT_NE(run.output.find(c.expect), std::string::npos) << c.name << "\n" << run.output;
    for (const auto& entry : fs::recursive_directory_iterator(board.host)) {
      EXPECT_TRUE(before.count(entry.path())) << c.name << ": " << entry.path();
    }
    EXPECT_EQ(ReadFile(board.host / "STATUS.DAT"), status_bytes) << c.name;
  }
}

}  // namespace
}  // namespace kelbry
