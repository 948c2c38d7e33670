// A board on disk for runs of the real program: STATUS.DAT in bbs/ naming
// bbs/users/ and bbs/out/ by absolute paths, and a working directory work/
// of its own holding KELBRY.CFG.
#ifndef KELBRY_TESTING_DISK_BOARD_H_
#define KELBRY_TESTING_DISK_BOARD_H_

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/user_record.h"
#include "testing/board.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"

namespace kelbry::testing {

struct DiskBoard {
  TempDir temp;
  std::filesystem::path host = temp.path() / "bbs";
  std::filesystem::path users = host / "users";
  std::filesystem::path out = host / "out";
  std::filesystem::path work = temp.path() / "work";

  explicit DiskBoard(const std::vector<UserRecord>& records, const std::string& config = "");

  // The status record the board starts with.
  BoardStatus Status() const;
  void WriteStatus(const BoardStatus& status) const;

  // KELBRY with the board's directory as its parameter unless `args` says
  // otherwise, in work/ unless `options` names a directory.
  ProcessResult Run(const std::string& date, std::vector<std::string> args = {},
                    ProcessOptions options = {}) const;
  // KELBRY on the board's directory in work/, started and left running;
  // pauses `speed` times shorter.
  std::unique_ptr<Child> Start(const std::string& date, int speed, ProcessOptions options) const;
};

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_DISK_BOARD_H_
