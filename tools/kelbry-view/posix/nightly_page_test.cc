// The README's nightly line for the web page and the package's service,
// run as cron would run the line on a board: the listing is written, then
// its page into the web folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kelbry-view/html_page.h"
#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

// The first line of `text` after `entry` that holds `holding`, without
// `entry`; "" when there is none.
std::string LineAfter(const std::string& text, const std::string& entry,
                      const std::string& holding) {
  for (std::size_t found = text.find(entry); found != std::string::npos;
       found = text.find(entry, found + 1)) {
    const std::size_t start = found + entry.size();
    const std::string line = text.substr(start, text.find('\n', start) - start);
    if (line.find(holding) != std::string::npos) return line;
  }
  return "";
}

// The crontab line of README.md that writes the page, without its timing.
std::string CrontabCommand() {
  return LineAfter(testing::ReadFile(KELBRY_SOURCE_DIR "/README.md"), "\n    5 0 * * *  ",
                   "kelbry-view --html");
}

// What the package's service runs, its page line uncommented, as one line.
std::string ServiceCommand() {
  const std::string unit =
      testing::ReadFile(KELBRY_SOURCE_DIR "/packaging/examples/kelbry.service");
  const std::string parts[] = {LineAfter(unit, "\nWorkingDirectory=", ""),
                               LineAfter(unit, "\nExecStart=", ""),
                               LineAfter(unit, "\n#ExecStartPost=", "kelbry-view --html")};
  for (const std::string& part : parts) {
    if (part.empty()) return "";
  }
  std::string command = "cd " + parts[0] + " && " + parts[1] + " && " + parts[2];
  const std::string bindir = "@KELBRY_INSTALL_BINDIR@";
  for (std::size_t at = command.find(bindir); at != std::string::npos;
       at = command.find(bindir)) {
    command.replace(at, bindir.size(), "/usr/bin");
  }
  return command;
}

void RunsTheListingAndItsPage(std::string command) {
  ASSERT_NE(command, "") << "no line for the page";
  const testing::DiskBoard board({testing::User(1, "JOHN SMITH", 2026, 12, 21)});
  const testing::TempDir www;
  // Longer names first: each is a prefix of none that follows.
  const std::pair<std::string, std::string> places[] = {
      {"/usr/bin/kelbry-view", KELBRY_TOOLS_DIR "/kelbry-view"},
      {"/usr/bin/kelbry", KELBRY_TOOLS_DIR "/kelbry"},
      {"/srv/bbs/display/LOGON.CLR", (board.out / "LOGON.CLR").string()},
      {"/srv/bbs/kelbry", board.work.string()},
      {"/srv/bbs", board.host.string()},
      {"/var/www/bbs", www.path().string()},
  };
  for (const auto& [from, to] : places) {
    const std::size_t at = command.find(from);
    ASSERT_NE(at, std::string::npos) << command << " names no " << from;
    command.replace(at, from.size(), to);
  }
  testing::ProcessOptions options;
  options.separate_error = true;
  options.timeout = std::chrono::seconds(20);
  testing::KelbryCommand({}, "2026-12-22", 100, options);
  std::vector<std::string> argv = {"env", "-i", "SHELL=/bin/sh", "PATH=/usr/bin:/bin", "HOME=/"};
  for (const auto& [name, value] : options.env) argv.push_back(name + "=" + value);
  options.env.clear();
  argv.insert(argv.end(), {"/bin/sh", "-c", command});
  const testing::ProcessResult run = testing::RunProcess(argv, options);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(run.error, "");
  const std::string listing = testing::ReadFile(board.out / "LOGON.CLR");
  EXPECT_NE(listing.find("John Smith #1"), std::string::npos);
  // Titled by the board's name the line gives, not by the listing's file.
  EXPECT_EQ(testing::ReadFile(www.path() / "new-users.html"),
            HtmlPage(listing, {false, "New Users of The Harbour Light", ""}));
}

TEST(NightlyPageTest, TheReadmesCrontabLineAndTheServiceWriteTheListingAndItsPage) {
  {
    SCOPED_TRACE("the crontab line of README.md");
    RunsTheListingAndItsPage(CrontabCommand());
  }
  {
    SCOPED_TRACE("packaging/examples/kelbry.service");
    RunsTheListingAndItsPage(ServiceCommand());
  }
}

}  // namespace
}  // namespace kelbry
