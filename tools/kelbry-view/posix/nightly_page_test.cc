// The README's nightly lines for the web page and the feed, and the
// package's service, run as cron would run them on a board: the listing is
// written, then its page, then the feed, into the web folder.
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

const std::string kTitle = "New Users of The Harbour Light";
const std::string kFeedUrl = "https://bbs.example.org/new-users.xml";

// The first line of `text` after `entry` that holds `holding` and not
// `lacking`, without `entry`; "" when there is none.
std::string LineAfter(const std::string& text, const std::string& entry,
                      const std::string& holding, const std::string& lacking = "") {
  for (std::size_t found = text.find(entry); found != std::string::npos;
       found = text.find(entry, found + 1)) {
    const std::size_t start = found + entry.size();
    const std::string line = text.substr(start, text.find('\n', start) - start);
    if (line.find(holding) != std::string::npos &&
        (lacking.empty() || line.find(lacking) == std::string::npos)) {
      return line;
    }
  }
  return "";
}

// A crontab line of README.md, without its timing.
std::string CrontabCommand(const std::string& holding, const std::string& lacking) {
  return LineAfter(testing::ReadFile(KELBRY_SOURCE_DIR "/README.md"), "\n    5 0 * * *  ",
                   holding, lacking);
}

// What the package's service runs, its page and feed lines uncommented, as
// one line.
std::string ServiceCommand() {
  const std::string unit =
      testing::ReadFile(KELBRY_SOURCE_DIR "/packaging/examples/kelbry.service");
  const std::string parts[] = {LineAfter(unit, "\nWorkingDirectory=", ""),
                               LineAfter(unit, "\nExecStart=", ""),
                               LineAfter(unit, "\n#ExecStartPost=", "kelbry-view --html"),
                               LineAfter(unit, "\n#ExecStartPost=", "kelbry-feed")};
  for (const std::string& part : parts) {
    if (part.empty()) return "";
  }
  std::string command =
      "cd " + parts[0] + " && " + parts[1] + " && " + parts[2] + " && " + parts[3];
  const std::string bindir = "@KELBRY_INSTALL_BINDIR@";
  for (std::size_t at = command.find(bindir); at != std::string::npos;
       at = command.find(bindir)) {
    command.replace(at, bindir.size(), "/usr/bin");
  }
  return command;
}

// Runs `command` on a board; the page is titled by the board's name and
// names `page_feed_url`; the feed is written when `feed`.
void RunsTheNight(std::string command, const std::string& page_feed_url, bool feed) {
  ASSERT_NE(command, "") << "no such line";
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
  options.timeout = std::chrono::seconds(20);  // deadline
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
            HtmlPage(listing, {false, kTitle, "", page_feed_url}));
  const std::string written = testing::ReadFile(www.path() / "new-users.xml");
  EXPECT_EQ(written.find("<title>1 New User on December 21, 2026</title>") != std::string::npos,
            feed)
      << written;
  if (feed) {
    EXPECT_NE(written.find("href=\"" + kFeedUrl + "\""), std::string::npos) << written;
  }
}

TEST(NightlyPageTest, TheReadmesCrontabLinesAndTheServiceWriteTheListingItsPageAndTheFeed) {
  {
    SCOPED_TRACE("the page's crontab line of README.md");
    RunsTheNight(CrontabCommand("kelbry-view --html", "kelbry-feed"), "", false);
  }
  {
    SCOPED_TRACE("the feed's crontab line of README.md");
    RunsTheNight(CrontabCommand("kelbry-feed", ""), kFeedUrl, true);
  }
  {
    SCOPED_TRACE("packaging/examples/kelbry.service");
    RunsTheNight(ServiceCommand(), "", true);
  }
}

}  // namespace
}  // namespace kelbry
