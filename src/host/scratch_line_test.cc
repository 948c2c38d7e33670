#include "host/scratch_line.h"

#include <gtest/gtest.h>

#include "testing/board.h"
#include "testing/scratch_fields.h"

namespace kelbry {
namespace {

using ::kelbry::testing::ParseScratchLine;
using ::kelbry::testing::ScratchFields;
using ::kelbry::testing::ScratchLineDate;
using ::kelbry::testing::UnescapeScratchLine;
using ::kelbry::testing::User;

// The line as the fields give it, before it is stored.
std::string Plain(const UserRecord& u) {
  std::string line = "12/21/26\x10" + u.Name + "\x10" + std::to_string(u.Number) + "\x10" +
                     std::to_string(u.Baud) + "\x10" + u.CityState;
  return line.substr(0, 255);
}

TEST(ScratchLineTest, OrdinaryLinesAreStoredAsTheyAre) {
  UserRecord u = User(12, "JOHN SMITH", 2026, 12, 21, "St. Louis, MO\t\x01\xff", 14400);
  EXPECT_EQ(testing::StoredScratchLine("12/21/26", u),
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
    std::string stored = testing::StoredScratchLine("12/21/26", u);
    EXPECT_EQ(stored, "12/21/26\x10" + c.stored_name + "\x10" "3\x10" "2400\x10" + c.stored_name);
    EXPECT_EQ(stored.find('\r'), std::string::npos);
    EXPECT_EQ(stored.find('\n'), std::string::npos);
    EXPECT_EQ(stored.find('\x1a'), std::string::npos);
    EXPECT_EQ(UnescapeScratchLine(stored), Plain(u));
  }
}

// Stored text that the scan would never write: every escape takes the
// byte after it, and one left at the very end stays as it is.
TEST(ScratchLineTest, UnescapingOddStoredText) {
  struct Case {
    std::string stored, plain;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"\x1b", "\x1b"},
      {"ab\x1b", "ab\x1b"},
      {"\x1bM", "\r"},
      {"ab\x1bPcd\x1bZ", "ab\x10" "cd\x1a"},
      {"\x1b\x1b\x1bP", "[\x10"},
      {"\x1b[\x1b", "\x1b\x1b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnescapeScratchLine(c.stored), c.plain) << c.stored;
    // A field unescaped into a buffer of any room gives its first characters.
    for (std::size_t room = 0; room <= c.plain.size() + 1; ++room) {
      std::string out(room, '?');
      const std::size_t size = UnescapeScratchField(c.stored, out.data(), room);
      EXPECT_EQ(out.substr(0, size), c.plain.substr(0, room)) << c.stored << ", room " << room;
    }
  }
}

TEST(ScratchLineTest, TheCutCountsTheFieldsNotTheirEscapes) {
  // 255 characters before escaping; the stored line may be longer.
  UserRecord u = User(1, std::string(135, '\r'), 2026, 12, 21, std::string(200, '\x10'));
  std::string stored = testing::StoredScratchLine("12/21/26", u);
  EXPECT_GT(stored.size(), 255u);
  EXPECT_LE(stored.size(), kMaxStoredScratchLine);
  EXPECT_EQ(UnescapeScratchLine(stored), Plain(u));
  EXPECT_EQ(Plain(u).size(), 255u);
}

TEST(ScratchLineTest, ReadingGivesBackTheFieldsAsWritten) {
  const UserRecord u = User(31000, "A\x10\r\x1a\x1b" "B", 2026, 12, 21, "\x10X\x1bY\r", 300);
  const std::string stored = testing::StoredScratchLine("12/21/26", u);
  EXPECT_EQ(ScratchLineDate(stored), "12/21/26");
  const ScratchFields fields = ParseScratchLine(stored);
  EXPECT_EQ(fields.Name, u.Name);
  EXPECT_EQ(fields.Number, "31000");
  EXPECT_EQ(fields.Baud, "300");
  EXPECT_EQ(fields.CityState, u.CityState);
}

TEST(ScratchLineTest, ReadingLinesNotWrittenByTheScan) {
  struct Case {
    std::string stored;
    std::string date;
    ScratchFields fields;
  };
  const Case cases[] = {
      {"", "", {}},
      {"12/21/2", "", {}},
      {"12/21/26", "12/21/26", {}},
      {"12/21/26\x10", "12/21/26", {}},
      // The ninth character is dropped whatever it is.
      {"12/21/26xNAME\x10" "1\x10" "2\x10" "CITY", "12/21/26", {"NAME", "1", "2", "CITY"}},
      // Missing separators: the field is empty, the text goes to the next.
      {"12/21/26\x10NAME", "12/21/26", {"", "", "", "NAME"}},
      {"12/21/26\x10NAME\x10" "7", "12/21/26", {"NAME", "", "", "7"}},
      {"12/21/26\x10\x10\x10\x10", "12/21/26", {"", "", "", ""}},
      // Only name and city are unescaped; a trailing escape stays as it is.
      {"12/21/26\x10\x1bP\x10\x1bP\x10" "9\x10\x1b", "12/21/26", {"\x10", "\x1bP", "9", "\x1b"}},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.stored);
    EXPECT_EQ(ScratchLineDate(c.stored), c.date) << label;
    const ScratchFields fields = ParseScratchLine(c.stored);
    EXPECT_EQ(fields.Name, c.fields.Name) << label;
    EXPECT_EQ(fields.Number, c.fields.Number) << label;
    EXPECT_EQ(fields.Baud, c.fields.Baud) << label;
    EXPECT_EQ(fields.CityState, c.fields.CityState) << label;
  }
}

}  // namespace
}  // namespace kelbry
