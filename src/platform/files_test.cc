/*
 * Checks that temporary names carry the process number, a running count and the low tick bits, and
 * that the recogniser accepts what the generator makes but refuses near misses.
 */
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
  // The prefix takes 13 characters and "-abcdef" 7, so what is left is the decimal count; its
  // value depends on earlier calls, so only the step of one is checked.
  const std::string count = first.substr(13, first.size() - 13 - 7);
  EXPECT_EQ(second, ".kelbry-4321-" + std::to_string(std::stoul(count) + 1) + "-abcdef");
}

TEST(TemporaryNameTest, OnlyTheExactFormIsTemporary) {
  EXPECT_TRUE(IsTemporaryName(NextTemporaryName(18446744073709551615u, 0xFFFFFFFFu)));
  EXPECT_TRUE(IsTemporaryName(NextTemporaryName(1, 0)));
  for (const char* name : {".kelbry-1-7-0", ".kelbry-4242-1-1a2b3c"}) {
    EXPECT_TRUE(IsTemporaryName(name)) << name;
  }
  // Among the near misses are seven hex digits, upper-case hex and an empty process number.
  for (const char* name :
       {".kelbry-4242-1-1a2b3c.bak", ".kelbry-4242-1", ".kelbry-4242-1-xyz", ".Kelbry-4242-1-1a",
        "kelbry-4242-1-1a", ".kelbry-a-1-1a", ".kelbry--1-1a", ".kelbry-1-2-1234567",
        ".kelbry-1-2-ABC", ".kelbry-1-2-", "LOGON.MSG", ""}) {
    EXPECT_FALSE(IsTemporaryName(name)) << name;
  }
}

}  // namespace
}  // namespace kelbry
