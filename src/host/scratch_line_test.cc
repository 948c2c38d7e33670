#include "host/scratch_line.h"

#include <gtest/gtest.h>

#include "testing/board.h"

namespace kelbry {
namespace {

using ::kelbry::testing::User;

// The line as the fields give it, before it is stored.
std::string Plain(const UserRecord& u) {
  std::string line = "12/21/26\x10" + u.Name + "\x10" + std::to_string(u.Number) + "\x10" +
                     std::to_string(u.Baud) + "\x10" + u.CityState;
  return line.substr(0, 255);
}

TEST(ScratchLineTest, OrdinaryLinesAreStoredAsTheyAre) {
  UserRecord u = User(12, "JOHN SMITH", 2026, 12, 21, "St. Louis, MO\t\x01\xff", 14400);
  EXPECT_EQ(BuildScratchLine("12/21/26", u),
            std::string("12/21/26\x10JOHN SMITH\x10" "12\x10" "14400\x10St. Louis, MO\t\x01\xff"));
}

TEST(ScratchLineTest, BytesThatWouldBreakTheLineAreEscaped) {
  struct Case {
    std::string name, stored_name;
  };
  const Case cases[] = {
      {"A\rB", "A\x1bM" "B"},
      {"A\x1a" "B", "A\x1bZB"},
      {"A\x10" "B", "A\x1bPB"},
      {"A\nB", "A\x1bJB"},
      {"A\r\nB", "A\x1bM\x1bJB"},
      {"\x1b[31mRED", "\x1b[[31mRED"},
      {std::string("NUL\0TAB\t", 8), std::string("NUL\0TAB\t", 8)},
  };
  for (const Case& c : cases) {
    UserRecord u = User(3, c.name, 2026, 12, 21, c.name);
    std::string stored = BuildScratchLine("12/21/26", u);
    EXPECT_EQ(stored, "12/21/26\x10" + c.stored_name + "\x10" "3\x10" "2400\x10" + c.stored_name);
    EXPECT_EQ(stored.find('\r'), std::string::npos);
    EXPECT_EQ(stored.find('\n'), std::string::npos);
    EXPECT_EQ(stored.find('\x1a'), std::string::npos);
    EXPECT_EQ(UnescapeScratchLine(stored), Plain(u));
  }
}

TEST(ScratchLineTest, TheCutCountsTheFieldsNotTheirEscapes) {
  // 255 characters before escaping; the stored line may be longer.
  UserRecord u = User(1, std::string(135, '\r'), 2026, 12, 21, std::string(200, '\x10'));
  std::string stored = BuildScratchLine("12/21/26", u);
  EXPECT_GT(stored.size(), 255u);
  EXPECT_LE(stored.size(), kMaxStoredScratchLine);
  EXPECT_EQ(UnescapeScratchLine(stored), Plain(u));
  EXPECT_EQ(Plain(u).size(), 255u);
}

}  // namespace
}  // namespace kelbry
