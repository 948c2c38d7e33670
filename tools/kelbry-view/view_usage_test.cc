// kelbry-view(1) documents every option that --help shows, and no other.
#include "kelbry-view/view_usage.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "testing/manual_page.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

TEST(ViewUsageTest, ManualAndHelpNameTheSameOptions) {
  const std::string page = testing::ReadFile(KELBRY_SOURCE_DIR "/man/kelbry-view.1");
  ASSERT_FALSE(page.empty());
  std::string described;  // the option lines of --help, each at its start
  std::istringstream in{std::string(ViewHelp())};
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("  --")) described += line.substr(0, line.find(' ', 4)) + "\n";
  }
  const std::set<std::string> options = testing::LongOptions(described);
  EXPECT_TRUE(options.contains("--font-url"));
  EXPECT_EQ(testing::LongOptions(testing::ManualTags(testing::ManualSection(page, "OPTIONS"))),
            options);
  // Both synopses name the page's options; --help and --version stand alone.
  std::set<std::string> page_options = options;
  page_options.erase("--help");
  page_options.erase("--version");
  EXPECT_EQ(testing::LongOptions(ViewUsage()), page_options);
  EXPECT_EQ(testing::LongOptions(testing::ManualSection(page, "SYNOPSIS")), options);
  EXPECT_TRUE(ViewHelp().starts_with(ViewUsage()));
}

}  // namespace
}  // namespace kelbry
