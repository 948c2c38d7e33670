// A board on disk for end-to-end runs: the host's directory with its
// STATUS.DAT naming absolute paths, USER.LST, an empty output directory,
// and a separate working directory holding KELBRY.CFG.
#ifndef KELBRY_TESTING_DISK_BOARD_H_
#define KELBRY_TESTING_DISK_BOARD_H_

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/board.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

namespace kelbry::testing {

struct DiskBoard {
  TempDir temp;
  std::filesystem::path host = temp.path() / "bbs";
  std::filesystem::path users = host / "users";
  std::filesystem::path out = host / "out";
  std::filesystem::path work = temp.path() / "work";

  explicit DiskBoard(const std::vector<UserRecord>& records, const std::string& config = "") {
    BoardStatus status;
    status.output_dir = out.string() + "/";
    status.user_dir = users.string() + "/";
    status.fallback_user_dir = (host / "fallback").string() + "/";
    status.header_title = "THE TEST BOARD";
    WriteFile(host / "STATUS.DAT", StatusFile(status));
    WriteFile(users / "USER.LST", UserFile(records));
    std::filesystem::create_directories(out);
    WriteFile(work / "KELBRY.CFG", config);
  }

  // KELBRY on the board's directory (or `args`), in the working directory.
  ProcessResult Run(const std::string& date, std::vector<std::string> args = {},
                    ProcessOptions options = {}) {
    if (args.empty()) args = {host.string()};
    options.cwd = work.string();
    return RunKelbry(args, date, options);
  }

  // The same, started and left running; pauses `speed` times shorter.
  std::unique_ptr<Child> Start(const std::string& date, int speed, ProcessOptions options) {
    options.cwd = work.string();
    return StartKelbry({host.string()}, date, speed, std::move(options));
  }
};

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_DISK_BOARD_H_
