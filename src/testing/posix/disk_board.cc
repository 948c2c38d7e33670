/*
 * Builds the board's files in the constructor, so Run and Start find them in place, and lets a
 * test replace the status record between runs. Run waits for the program's result, while Start
 * hands back the child still running.
 */
#include "testing/posix/disk_board.h"

#include <utility>

namespace kelbry::testing {

DiskBoard::DiskBoard(const std::vector<UserRecord>& records, const std::string& config) {
  WriteStatus(Status());
  WriteFile(users / "USER.LST", UserFile(records));
  // Nothing is written into out here, so its directory is made explicitly.
  std::filesystem::create_directories(out);
  WriteFile(work / "KELBRY.CFG", config);
}

BoardStatus DiskBoard::Status() const {
  BoardStatus status;
  status.output_dir = out.string() + "/";
  status.user_dir = users.string() + "/";
  status.fallback_user_dir = (host / "fallback").string() + "/";
  status.header_title = "THE TEST BOARD";
  return status;
}

void DiskBoard::WriteStatus(const BoardStatus& status) const {
  WriteFile(host / "STATUS.DAT", StatusFile(status));
}

ProcessResult DiskBoard::Run(const std::string& date, std::vector<std::string> args,
                             ProcessOptions options) const {
  if (args.empty()) args = {host.string()};
  if (options.cwd.empty()) options.cwd = work.string();
  return RunKelbry(args, date, options);
}

std::unique_ptr<Child> DiskBoard::Start(const std::string& date, int speed,
                                        ProcessOptions options) const {
  // Unlike Run, this replaces a directory the caller gave.
  options.cwd = work.string();
  return StartKelbry({host.string()}, date, speed, std::move(options));
}

}  // namespace kelbry::testing
