/*
 * Checks the order in which a DayList hands back its entries, by name and by number, including
 * ties, clearing and reading between insertions. Small tables pin down single rules; two large
 * random runs then compare the list with a standard stable sort. Entries with equal keys are told
 * apart by a tag in CityState, which plays no part in the order.
 */
#include "listing/day_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testing/make_entry.h"
#include "text/text.h"

namespace kelbry {
namespace {

using ::kelbry::testing::MakeEntry;

// The range-for calls begin() and end(), which put the list in order first, so the result is in
// listing order whatever the insertion order was.
std::vector<std::string> Names(const DayList& list) {
  std::vector<std::string> names;
  for (const NewUserEntry& e : list) names.push_back(e.Name);
  return names;
}

std::vector<std::string> Numbers(const DayList& list) {
  std::vector<std::string> numbers;
  for (const NewUserEntry& e : list) numbers.push_back(e.Number);
  return numbers;
}

// Used where names or numbers repeat: the tags show which of several equal entries came out first.
std::vector<std::string> Cities(const DayList& list) {
  std::vector<std::string> cities;
  for (const NewUserEntry& e : list) cities.push_back(e.CityState);
  return cities;
}

// The cut drops characters from the end, even for digits: 1234567 becomes 12345. InsertByNumber
// reads the number from the cut field, so that shorter number would decide the place.
TEST(DayListTest, MakeEntryCutsEachFieldToItsMaximum) {
  const NewUserEntry e = MakeEntry(std::string(40, 'N'), "1234567", "144000",
                                   std::string(31, 'C'));
  EXPECT_EQ(e.Name, std::string(36, 'N'));
  EXPECT_EQ(e.Number, "12345");
  EXPECT_EQ(e.Baud, "14400");
  EXPECT_EQ(e.CityState, std::string(30, 'C'));

  const NewUserEntry short_one = MakeEntry("AL", "7", "", "X");
  EXPECT_EQ(short_one.Name, "AL");
  EXPECT_EQ(short_one.Number, "7");
  EXPECT_EQ(short_one.Baud, "");
  EXPECT_EQ(short_one.CityState, "X");
}

// Clearing a list that is already empty must do nothing, and a cleared list must take insertions
// and give begin() == end() like a new one.
TEST(DayListTest, EmptyListAndClear) {
  DayList list;
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Size(), 0u);
  EXPECT_EQ(list.begin(), list.end());
  list.Clear();
  EXPECT_TRUE(list.Empty());

  InsertByName(MakeEntry("ADAMS", "1", "2400", ""), list);
  EXPECT_FALSE(list.Empty());
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_EQ(Names(list), std::vector<std::string>{"ADAMS"});
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.begin(), list.end());
}

TEST(DayListTest, InsertByNameOrdersByUnsignedBytes) {
  struct Case {
    std::vector<std::string> inserted;
    std::vector<std::string> listed;
  };
  // The first differing byte decides, and a prefix comes before the longer name. AL SMITH precedes
  // ALAN because a space (0x20) is below A (0x41); 0x8E follows zz only because bytes are compared
  // unsigned.
  const Case cases[] = {
      {{"ADAMS", "BAKER", "ABBOT"}, {"ABBOT", "ADAMS", "BAKER"}},
      {{"adams", "ZED"}, {"ZED", "adams"}},
      {{"ALAN", "AL SMITH"}, {"AL SMITH", "ALAN"}},
      {{"JOHNNY", "JOHN"}, {"JOHN", "JOHNNY"}},
      {{"JOHN", "JOHNNY"}, {"JOHN", "JOHNNY"}},
      {{"\x8e" "MILE", "Z", "zz"}, {"Z", "zz", "\x8e" "MILE"}},
      {{"\x81", "\x7f"}, {"\x7f", "\x81"}},
      {{"B", "", "A"}, {"", "A", "B"}},
  };
  for (const Case& c : cases) {
    DayList list;
    for (const std::string& name : c.inserted) {
      InsertByName(MakeEntry(name, "1", "2400", ""), list);
    }
    // The rows have no label, so a failure is identified by the first text inserted.
    EXPECT_EQ(Names(list), c.listed) << c.inserted.front();
  }
}

// The three SMITH entries arrive as numbers 0, 2 and 4 in the list, and the lower arrival wins a
// tie, so the names inserted between them don't disturb their order.
TEST(DayListTest, EqualNamesKeepInsertionOrder) {
  DayList list;
  InsertByName(MakeEntry("SMITH", "1", "", "first"), list);
  InsertByName(MakeEntry("ADAMS", "2", "", "a"), list);
  InsertByName(MakeEntry("SMITH", "3", "", "second"), list);
  InsertByName(MakeEntry("ZORN", "4", "", "z"), list);
  InsertByName(MakeEntry("SMITH", "5", "", "third"), list);
  EXPECT_EQ(Cities(list), (std::vector<std::string>{"a", "first", "second",
                                                     "third", "z"}));
}

// Compared as text, 9, 10, 2 would list as 10, 2, 9. The order uses the value read from Number,
// while the field itself keeps its spaces and junk, so the expected lists show the texts as
// inserted.
TEST(DayListTest, InsertByNumberOrdersNumerically) {
  struct Case {
    std::vector<std::string> inserted;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{"9", "10", "2"}, {"2", "9", "10"}},
      {{"50", "60", "70", "1"}, {"1", "50", "60", "70"}},   // new first entry
      {{"5", "3", "99999"}, {"3", "5", "99999"}},
      {{"12", " 7", "8"}, {" 7", "8", "12"}},               // leading space
      {{"12", "7x", "8"}, {"7x", "8", "12"}},               // trailing junk
      {{"1", "abc", "0"}, {"abc", "0", "1"}},               // no number: -1
      {{"$10", "15", "17"}, {"15", "$10", "17"}},           // hex 16
  };
  for (const Case& c : cases) {
    DayList list;
    for (const std::string& number : c.inserted) {
      InsertByNumber(MakeEntry("X", number, "2400", ""), list);
    }
    EXPECT_EQ(Numbers(list), c.listed) << c.inserted.front();
  }
}

// A 7 with a leading space has the same value as a plain 7, so D ties with A and C. The latest
// arrival goes first, which gives third, second, first between the 3 and the 9.
TEST(DayListTest, EqualNumberGoesInFrontOfTheFirstEqualOne) {
  DayList list;
  InsertByNumber(MakeEntry("A", "7", "", "first"), list);
  InsertByNumber(MakeEntry("B", "3", "", "three"), list);
  InsertByNumber(MakeEntry("C", "7", "", "second"), list);
  InsertByNumber(MakeEntry("D", " 7", "", "third"), list);
  InsertByNumber(MakeEntry("E", "9", "", "nine"), list);
  EXPECT_EQ(Cities(list), (std::vector<std::string>{"three", "third", "second",
                                                     "first", "nine"}));
}

// The order is picked by the first insertion into an empty list, so Clear is what permits the
// change here. By number B (1) precedes A (2); a list still ordered by name would give A, B.
TEST(DayListTest, ClearedListTakesTheOtherOrder) {
  DayList list;
  InsertByName(MakeEntry("B", "1", "", ""), list);
  InsertByName(MakeEntry("A", "2", "", ""), list);
  list.Clear();
  InsertByNumber(MakeEntry("B", "1", "", ""), list);
  InsertByNumber(MakeEntry("A", "2", "", ""), list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "A"}));
}

// Looking at the list sorts its array in place, but each entry keeps its arrival number. Here m1
// keeps 0 although it has moved to the back, and m2 arrives as 2, so m2 still follows it.
TEST(DayListTest, ListLookedAtMidwayKeepsItsOrderForLaterInsertions) {
  DayList by_name;
  InsertByName(MakeEntry("M", "1", "", "m1"), by_name);
  InsertByName(MakeEntry("C", "2", "", "c"), by_name);
  EXPECT_EQ(Cities(by_name), (std::vector<std::string>{"c", "m1"}));
  InsertByName(MakeEntry("M", "3", "", "m2"), by_name);
  InsertByName(MakeEntry("A", "4", "", "a"), by_name);
  EXPECT_EQ(Cities(by_name), (std::vector<std::string>{"a", "c", "m1", "m2"}));

  // The same by number, where the tie goes the other way: five2 arrives later than five1 and must
  // go in front of it, though the list was already sorted once.
  DayList by_number;
  InsertByNumber(MakeEntry("X", "5", "", "five1"), by_number);
  InsertByNumber(MakeEntry("X", "2", "", "two"), by_number);
  EXPECT_EQ(Cities(by_number), (std::vector<std::string>{"two", "five1"}));
  InsertByNumber(MakeEntry("X", "5", "", "five2"), by_number);
  InsertByNumber(MakeEntry("X", "9", "", "nine"), by_number);
  EXPECT_EQ(Cities(by_number), (std::vector<std::string>{"two", "five2", "five1", "nine"}));
}

// Short names from a small alphabet so that many are equal; the tag in
// CityState tells equal names apart.
std::vector<NewUserEntry> RandomEntries(std::size_t count, std::uint32_t seed) {
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 random(seed);
  const std::string alphabet = "AB a\x8e\xff";
  // Lengths 0 to 4 over six characters allow 1555 different names, the empty one included, so
  // 30,000 entries are certain to hold many ties. The two bytes above 0x7F test the unsigned
  // comparison.
  std::uniform_int_distribution<std::size_t> length(0, 4);
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
  // At most four characters as text, so the five-character cut never changes a number. The 2006
  // possible values again force ties.
  std::uniform_int_distribution<std::int32_t> number(-5, 2000);
  std::vector<NewUserEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name;
    for (std::size_t n = length(random); n > 0; --n) {
      name += alphabet[letter(random)];
    }
    entries.push_back(MakeEntry(name, std::to_string(number(random)), "2400",
                                std::to_string(i)));
  }
  return entries;
}

std::vector<std::string> Tags(const std::vector<NewUserEntry>& entries) {
  std::vector<std::string> tags;
  for (const NewUserEntry& e : entries) tags.push_back(e.CityState);
  return tags;
}

TEST(DayListTest, ManyNamesMatchAStableSort) {
  std::vector<NewUserEntry> entries = RandomEntries(30000, 1);
  DayList list;
  // The insertion takes its entry by value, so entries stays in insertion order for the reference
  // sort below.
  for (const NewUserEntry& e : entries) InsertByName(e, list);
  ASSERT_EQ(list.Size(), entries.size());

  // A stable sort leaves equal names in insertion order, the rule the list keeps through arrival
  // numbers. The casts matter where char is signed: 0x8E would otherwise sort before A.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const NewUserEntry& a, const NewUserEntry& b) {
                     return std::lexicographical_compare(
                         a.Name.begin(), a.Name.end(), b.Name.begin(),
                         b.Name.end(), [](char x, char y) {
                           return static_cast<unsigned char>(x) <
                                  static_cast<unsigned char>(y);
                         });
                   });
  EXPECT_EQ(Cities(list), Tags(entries));
}

TEST(DayListTest, ManyNumbersMatchAStableSortOfTheReversedInput) {
  // An equal number goes in front of the earlier ones, so equal keys come
  // out latest first.
  std::vector<NewUserEntry> entries = RandomEntries(30000, 2);
  DayList list;
  for (const NewUserEntry& e : entries) InsertByNumber(e, list);
  ASSERT_EQ(list.Size(), entries.size());

  // Reversing first turns the stable sort's tie rule round: two equal numbers tagged 0 and 1
  // become 1, 0 and stay that way, as the list should give them.
  std::reverse(entries.begin(), entries.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const NewUserEntry& a, const NewUserEntry& b) {
                     return std::stol(a.Number) < std::stol(b.Number);
                   });
  EXPECT_EQ(Cities(list), Tags(entries));
}

}  // namespace
}  // namespace kelbry
