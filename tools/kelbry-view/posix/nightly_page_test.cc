// The README's nightly line for the web page, run as cron would run it on
// a board: the listing is written, then its page into the web folder.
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

// The crontab line of README.md that writes the page, without its timing.
std::string NightlyPageCommand() {
  const std::string readme = testing::ReadFile(KELBRY_SOURCE_DIR "/README.md");
  const std::string entry = "\n    5 0 * * *  ";
  for (std::size_t found = readme.find(entry); found != std::string::npos;
       found = readme.find(entry, found + 1)) {
    const std::size_t start = found + entry.size();
    const std::string command = readme.substr(start, readme.find('\n', start) - start);
    if (command.find("kelbry-view --html") != std::string::npos) return command;
  }
  return "";
}

TEST(NightlyPageTest, TheReadmesCrontabLineWritesTheListingAndItsPage) {
  std::string command = NightlyPageCommand();
  ASSERT_NE(command, "") << "no crontab line for the page in README.md";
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
  EXPECT_EQ(testing::ReadFile(www.path() / "new-users.html"),
            HtmlPage(listing, {false, "LOGON.CLR", "", ""}));
}

}  // namespace
}  // namespace kelbry
