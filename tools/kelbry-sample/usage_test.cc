// kelbry-sample(1) documents every option that --help shows, and no other.
#include "kelbry-sample/usage.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "testing/manual_page.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

TEST(SampleUsageTest, ManualAndHelpNameTheSameOptions) {
  const std::string page = testing::ReadFile(KELBRY_SOURCE_DIR "/man/kelbry-sample.1");
  ASSERT_FALSE(page.empty());
  const std::string help = SampleUsageText();
  const std::string usage = help.substr(0, help.find("\n\n"));
  std::string described;  // the option lines of --help, each at its start
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("  --")) described += line.substr(0, line.find(' ', 4)) + "\n";
  }

  const std::set<std::string> options = testing::LongOptions(described);
  EXPECT_TRUE(options.contains("--dos-dir"));
  EXPECT_TRUE(options.contains("--force"));
  EXPECT_EQ(testing::LongOptions(testing::ManualTags(testing::ManualSection(page, "OPTIONS"))), options);
  // The synopses leave out --help and --version, which stand alone there.
  std::set<std::string> taking_a_board = options;
  taking_a_board.erase("--help");
  taking_a_board.erase("--version");
  EXPECT_EQ(testing::LongOptions(usage), taking_a_board);
  std::set<std::string> synopsis = testing::LongOptions(testing::ManualSection(page, "SYNOPSIS"));
  synopsis.erase("--help");
  synopsis.erase("--version");
  EXPECT_EQ(synopsis, taking_a_board);
}

}  // namespace
}  // namespace kelbry
