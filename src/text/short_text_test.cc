/*
 * Checks how ShortText<N> cuts what it is given to N bytes and how two of them compare.
 */
#include "text/short_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbry {
namespace {

TEST(ShortTextTest, KeepsTheFirstCharactersOnly) {
  const ShortText<5> cut(std::string_view("1234567"));
  EXPECT_EQ(cut, "12345");
  EXPECT_EQ(cut.size(), 5u);
  EXPECT_EQ(ShortText<5>("12"), "12");
  EXPECT_TRUE(ShortText<5>().empty());
  // Bytes of every value are kept, a NUL too.
  const std::string odd("\0\xff\r", 3);
  EXPECT_EQ(std::string(ShortText<5>(odd)), odd);

  ShortText<4> filled;
  // copy writes no terminator and knows nothing of the size, which therefore has to be set after
  // it.
  std::string("abcdef").copy(filled.Room(), 4);
  filled.SetSize(9);  // never past the room
  EXPECT_EQ(filled, "abcd");
  filled.Assign("");
  EXPECT_EQ(filled, "");
}

TEST(ShortTextTest, OrdersAsTextsDoWithBytesUnsigned) {
  using Name = ShortText<8>;
  EXPECT_LT(Name("ADAMS"), Name("BAKER"));
  EXPECT_LT(Name("ZED"), Name("adams"));
  EXPECT_LT(Name("AL SMITH"), Name("ALAN"));
  EXPECT_LT(Name("JOHN"), Name("JOHNNY"));
  // As signed chars 0x80 would be -128 and sort before 'z' (122).
  EXPECT_LT(Name("z"), Name("\x80"));
  EXPECT_EQ(Name("SAME"), Name("SAME"));
  EXPECT_FALSE(Name("SAME") < Name("SAME"));
}

}  // namespace
}  // namespace kelbry
