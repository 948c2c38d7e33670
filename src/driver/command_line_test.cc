/*
 * Checks the two halves of command line handling separately: the join, which keeps blanks inside
 * an argument, and the split, which drops them.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

namespace kelbry {
namespace {

TEST(CommandLineTest, TailJoinsArgumentsWithSingleBlanks) {
  const char* argv[] = {"kelbry", "c:\\bbs", "two words", "x"};
  EXPECT_EQ(CommandTail(4, argv), "c:\\bbs two words x");
  const char* alone[] = {"kelbry"};
  EXPECT_EQ(CommandTail(1, alone), "");
}

TEST(CommandLineTest, SplitsAtRunsOfBlanksAndControlBytes) {
  struct Case {
    std::string tail;
    std::vector<std::string> words;
  };
  // The literal before "b" is closed early because a hex escape would take the b as another digit.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"  C:\\BBS  ", {"C:\\BBS"}},
      {"a b", {"a", "b"}},
      {"a\t\x01\x1f" "b", {"a", "b"}},
      {"\"quoted dir\"", {"\"quoted", "dir\""}},
      {"caf\x82 x", {"caf\x82", "x"}},  // bytes above 0x7F are part of a word
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitParameters(c.tail), c.words) << c.tail;
  }
}

}  // namespace
}  // namespace kelbry
