#include "platform/files.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbry {
namespace {

TEST(TemporaryNameTest, HiddenNameOfProcessCountAndLowTicks) {
  const std::string first = NextTemporaryName(4321, 0x12ABCDEFu);
  const std::string second = NextTemporaryName(4321, 0x12ABCDEFu);
  ASSERT_EQ(first.rfind(".kelbry-4321-", 0), 0u) << first;
  ASSERT_EQ(second.rfind(".kelbry-4321-", 0), 0u) << second;
  // Only the low 24 bits of the ticks, in lower-case hex.
  EXPECT_TRUE(first.ends_with("-abcdef")) << first;
  const std::string count = first.substr(13, first.size() - 13 - 7);
  EXPECT_EQ(second, ".kelbry-4321-" + std::to_string(std::stoul(count) + 1) + "-abcdef");
}

}  // namespace
}  // namespace kelbry
