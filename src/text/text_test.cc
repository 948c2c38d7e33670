/*
 * Runs the text routines over tables of inputs and expected results, one test for each routine or
 * closely related pair. The loop under a table makes the calls and usually adds the input to a
 * failure's message, so that a broken row can be told from the others. Rows gather at the edges:
 * empty texts, bytes next to a range, the 255-byte limit and the last number that fits.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kelbry {
namespace {

const std::string kFull(kMaxText, 'x');  // a text at the length limit

TEST(TextTest, CutTextKeepsTheFirstCharacters) {
  EXPECT_EQ(CutText("abcdef", 3), "abc");
  EXPECT_EQ(CutText("ab", 3), "ab");
  EXPECT_EQ(CutText("abc", 0), "");
  // With no limit given the default of 255 applies, so 45 of the 300 go.
  EXPECT_EQ(CutText(std::string(300, 'y')), std::string(kMaxText, 'y'));
}

// ProperCase leaves the work to ProperCaseInto, so these rows check both.
TEST(TextTest, ProperCaseLowersLettersInsideWords) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The byte before decides: in "3RD" the R follows '3' (51) and stays, the D follows R (82) and
  // is lowered.
  const Case cases[] = {
      {"JOHN SMITH", "John Smith"},
      {"MCDONALD", "Mcdonald"},
      {"O'BRIEN", "O'Brien"},
      {"JEAN-LUC", "Jean-Luc"},
      {"ST. LOUIS, MO", "St. Louis, Mo"},
      {"3RD STREET", "3Rd Street"},  // a digit starts a word
      {"john smith", "john smith"},  // never raised
      {"", ""},
      {"A@B", "A@B"},    // code 64 starts a word
      {"A[B", "A[b"},    // code 91 does not
      {"A\tB", "A\tB"},  // any control code starts a word
      {"\x8E"
       "AB",
       "\x8E"
       "ab"},  // upper half clears the flag, unchanged
      {"aBC", "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProperCase(c.text), c.expected) << c.text;
  }
  // A text of exactly 255 bytes must come back whole, neither cut nor grown.
  EXPECT_EQ(ProperCase(kFull), kFull);
}

TEST(TextTest, UpperTextRaisesOnlyAsciiLetters) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"page_length", "PAGE_LENGTH"},
      {"", ""},
      {"`az{", "`AZ{"},  // neighbours of a-z stay
      {"\x84\x94x", "\x84\x94X"},
      {"Mixed 1", "MIXED 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperText(c.text), c.expected) << c.text;
  }
}

TEST(TextTest, TrimRemovesOnlySpaces) {
  struct Case {
    std::string text;
    std::string left;
    std::string right;
  };
  const Case cases[] = {
      {"     ", "", ""},           {"", "", ""},
      {"  a  ", "a  ", "  a"},     {"a b", "a b", "a b"},
      {"\ta\t", "\ta\t", "\ta\t"},  // a tab is not a space
      {" \t ", "\t ", " \t"},
  };
  for (const Case& c : cases) {
    // The brackets make leading and trailing spaces visible in a failure message.
    EXPECT_EQ(TrimLeft(c.text), c.left) << '[' << c.text << ']';
    EXPECT_EQ(TrimRight(c.text), c.right) << '[' << c.text << ']';
  }
}

// Both scans run on each row since TextToInt is TextToLong cut to 16 bits: a value that fits gives
// the same number twice, a larger one shows the wrap. 70000 less 65536 leaves 4464; 999999999 has
// the low bits 0xC9FF, which is 51711 unsigned and -13825 signed.
TEST(TextTest, NumberScansFollowTheCutAndRescanRule) {
  struct Case {
    std::string text;
    std::int32_t as_long;
    std::int16_t as_int;
  };
  // -1 comes from a text with nothing before the failing byte, 0 from one with a sign, a blank or
  // "$" there but no digit. "$FFFFFFFF" is -1 for another reason: its 32 bits are read as a signed
  // value.
  const Case cases[] = {
      {"", -1, -1},
      {"abc", -1, -1},  // fails at 1: nothing left
      {"12abc", 12, 12},
      {"  42", 42, 42},
      {"42 ", 42, 42},  // fails at the blank
      {" ", 0, 0},      // fails past the end; " " is left and scans to 0
      {" abc", 0, 0},
      {"-", 0, 0},
      {"+", 0, 0},
      {"$", 0, 0},
      {"$G", 0, 0},
      {"+7", 7, 7},
      {"-15", -15, -15},
      {" -5", -5, -5},
      {"--5", 0, 0},
      {"- 5", 0, 0},
      {"\t5", -1, -1},  // a tab is not a space
      {"1 2", 1, 1},
      {"$1F", 31, 31},
      {"$1f", 31, 31},
      {"-$1F", -31, -31},
      {"007", 7, 7},
      {"999999999", 999999999, -13825},  // the most digits that cannot overflow
      {"000000000", 0, 0},
      {"12345678x", 12345678, 24910},
      {"70000", 70000, 4464},
      {"65537", 65537, 1},
      {"2147483647", 2147483647, -1},
      // The digit that passes 2147483647 fails; the text before it counts.
      {"2147483648", 214748364, -13108},
      {"-2147483648", -214748364, 13108},
      {"$FFFFFFFF", -1, -1},
      {"$7fffffff", 2147483647, -1},
      {"-$80000000", std::numeric_limits<std::int32_t>::min(), 0},
      {"$100000000", 268435456, 0},  // the ninth digit needs 33 bits
      {"$000000001", 1, 1},          // leading zeros need no bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToLong(c.text), c.as_long) << '[' << c.text << ']';
    EXPECT_EQ(TextToInt(c.text), c.as_int) << '[' << c.text << ']';
  }
}

TEST(TextTest, IntToTextWritesPlainDecimal) {
  struct Case {
    std::int32_t value;
    std::string expected;
  };
  // The least value has no positive counterpart in 32 bits, so a conversion that negated first
  // would fail on its row.
  const Case cases[] = {
      {-5, "-5"},
      {0, "0"},
      {1995, "1995"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntToText(c.value), c.expected);
  }
}

TEST(TextTest, PadTextFillsToWidthAndNeverCutsAShortText) {
  struct Case {
    std::string text;
    std::int16_t width;
    bool left;
    std::string expected;
  };
  // Widths of 0 and below add nothing, and 300 counts as 255: "abc" then gets 252 spaces.
  const Case cases[] = {
      {"May", 6, false, "May   "},
      {"42", 5, true, "   42"},
      {"toolong", 3, false, "toolong"},
      {"toolong", 3, true, "toolong"},
      {"abc", 3, true, "abc"},
      {"", 2, false, "  "},
      {"abc", 0, false, "abc"},
      {"abc", -4, true, "abc"},
      {"abc", 300, false, "abc" + std::string(kMaxText - 3, ' ')},
      {"abc", 300, true, std::string(kMaxText - 3, ' ') + "abc"},
      {kFull, 255, true, kFull},
      {kFull, 300, false, kFull},
  };
  for (const Case& c : cases) {
    // Ten bytes of the text, with the width and the side, tell the rows apart without printing
    // 255.
    EXPECT_EQ(PadText(c.text, c.width, c.left), c.expected)
        << c.text.substr(0, 10) << ' ' << c.width << ' ' << c.left;
  }
}

TEST(TextTest, CenterTextGivesExactlyTheWidth) {
  struct Case {
    std::uint8_t width;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {10, "abc", "   abc    "},  // the odd space goes right
      {5, "", "     "},
      {3, "abc", "abc"},
      {4, "abc", "abc "},
      {5, "abc", " abc "},
      {2, "abc", "ab"},  // longer than the width: cut
      {0, "abc", ""},
      {62, std::string(70, 'T'), std::string(62, 'T')},
  };
  for (const Case& c : cases) {
    // A uint8_t would print as a character, hence the int in the message.
    EXPECT_EQ(CenterText(c.width, c.text), c.expected)
        << int{c.width} << " [" << c.text << ']';
  }
}

TEST(TextTest, CountNounAddsSUnlessExactlyOne) {
  struct Case {
    std::int32_t count;
    std::string noun;
    std::string expected;
  };
  // In the last row "1 " takes 2 of the 255 bytes, so 253 of the noun's remain.
  const Case cases[] = {
      {1, "Day", "1 Day"},
      {0, "Day", "0 Days"},
      {7, "New User", "7 New Users"},
      {-1, "Day", "-1 Days"},
      {2, "Day", "2 Days"},
      {1, kFull, CutText("1 " + kFull)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountNoun(c.count, c.noun), c.expected) << c.count;
  }
}

}  // namespace
}  // namespace kelbry
