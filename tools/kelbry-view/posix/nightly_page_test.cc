// The README's nightly lines for the web page and the feed, run as cron
// would run them on a board: the listing is written, then its page, then
// the feed, into the web folder.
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

// The first crontab line of README.md that holds `marker`, without its
// timing.
std::string NightlyCommand(const std::string& marker) {
  const std::string readme = testing::ReadFile(KELBRY_SOURCE_DIR "/README.md");
  const std::string entry = "\n    5 0 * * *  ";
  for (std::size_t found = readme.find(entry); found != std::string::npos;
       found = readme.find(entry, found + 1)) {
    const std::size_t start = found + entry.size();
    const std::string command = readme.substr(start, readme.find('\n', start) - start);
    if (command.find(marker) != std::string::npos) return command;
  }
  return "";
}

TEST(NightlyPageTest, TheReadmesCrontabLinesWriteTheListingItsPageAndTheFeed) {
  for (const bool feed : {false, true}) {
    SCOPED_TRACE(feed ? "the feed's line" : "the page's line");
    std::string command = NightlyCommand(feed ? "kelbry-feed" : "kelbry-view --html");
    ASSERT_NE(command, "") << "no crontab line in README.md";
    const testing::DiskBoard board({testing::User(1, "JOHN SMITH", 2026, 12, 21)});
    const testing::TempDir www;
    // Longer names first: each is a prefix of none that follows.
    const std::pair<std::string, std::string> places[] = {
        {"/usr/bin/kelbry-view", KELBRY_TOOLS_DIR "/kelbry-view"},
        {"/usr/bin/kelbry-feed", KELBRY_TOOLS_DIR "/kelbry-feed"},
        {"/usr/bin/kelbry", KELBRY_TOOLS_DIR "/kelbry"},
        {"/srv/bbs/display/LOGON.CLR", (board.out / "LOGON.CLR").string()},
        {"/srv/bbs/kelbry", board.work.string()},
        {"/srv/bbs", board.host.string()},
        {"/var/www/bbs", www.path().string()},
    };
    for (const auto& [from, to] : places) {
      for (std::size_t at = command.find(from); at != std::string::npos;
           at = command.find(from, at + to.size())) {
        command.replace(at, from.size(), to);
      }
    }
    for (const char* place : {"/usr/bin/", "/srv/", "/var/www/"}) {
      ASSERT_EQ(command.find(place), std::string::npos) << command;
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
    const std::string feed_url = feed ? "https://bbs.example.org/new-users.xml" : "";
    EXPECT_EQ(testing::ReadFile(www.path() / "new-users.html"),
              HtmlPage(listing, {false, "LOGON.CLR", "", feed_url}));
    const std::string written = testing::ReadFile(www.path() / "new-users.xml");
    EXPECT_EQ(written.find("<title>1 New User on December 21, 2026</title>") != std::string::npos,
              feed)
        << written;
    if (feed) {
      EXPECT_NE(written.find("href=\"" + feed_url + "\""), std::string::npos) << written;
    }
  }
}

}  // namespace
}  // namespace kelbry
