// kelbry-feed(1) documents every option that --help shows, and no other.
#include "kelbry-feed/feed_usage.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "testing/manual_page.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

// The help text is taken as the list of options, and the page's OPTIONS tags, its SYNOPSIS and the
// usage line are each compared with it.
TEST(FeedUsageTest, ManualAndHelpNameTheSameOptions) {
  const std::string page = testing::ReadFile(KELBRY_SOURCE_DIR "/man/kelbry-feed.1");
  ASSERT_FALSE(page.empty());
  std::string described;
  std::istringstream in{std::string(FeedHelp())};
  for (std::string line; std::getline(in, line);) {
    // The search starts past the two blanks and the dashes, so "  --board-url URL" is cut to "
    // --board-url".
    if (line.starts_with("  --")) described += line.substr(0, line.find(' ', 4)) + "\n";
  }
  const std::set<std::string> options = testing::LongOptions(described);
  // Without one known name, two empty sets would count as equal.
  EXPECT_TRUE(options.contains("--board-url"));
  EXPECT_EQ(testing::LongOptions(testing::ManualTags(testing::ManualSection(page, "OPTIONS"))),
            options);
  EXPECT_EQ(testing::LongOptions(testing::ManualSection(page, "SYNOPSIS")), options);
  const std::string usage(FeedHelp().substr(0, FeedHelp().find("\n\n")));
  std::set<std::string> run_options = options;
  run_options.erase("--help");
  run_options.erase("--version");
  EXPECT_EQ(testing::LongOptions(usage), run_options);
}

}  // namespace
}  // namespace kelbry
