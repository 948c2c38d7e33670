/*
 * Checks the rendered text against a small board built by hand, without reading files. The tests
 * go from single titles and user lines, through the two escapers, to whole Atom and JSON
 * documents. The board's title and its second user carry markup and control bytes, so that an
 * escape left out shows in the output.
 */
#include "kelbry-feed/feed_document.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbry {
namespace {

// The speed is fixed at 2400, which the expected user lines repeat.
NewUserEntry Entry(std::string_view name, std::string_view number, std::string_view city = "") {
  NewUserEntry entry;
  entry.Name.Assign(name);
  entry.Number.Assign(number);
  entry.Baud.Assign("2400");
  entry.CityState.Assign(city);
  return entry;
}

BoardDays Board() {
  BoardDays board;
  board.title = "The <Test> & \"Board\"";
  board.newest_date = "12/21/26";
  // 0x94 is ö in code page 437. The escape ends there because the N after it is not a hex digit.
  board.days.push_back({"12/21/26", {Entry("TINA SCH\x94N", "1", "HAMBURG"),
                                     Entry("]]><x>&amp;\x01\x1b\x7f", "12", "<&>")}});
  // Covers the singular "1 New User" and a year on the 1900 side of the century rule.
  board.days.push_back({"01/02/99", {Entry("OLD TIMER", "3")}});
  return board;
}

TEST(FeedDocumentTest, TitlesAndUsersAsTheListingNamesThem) {
  const BoardDays board = Board();
  EXPECT_EQ(DayTitle(board.days[0]), "2 New Users on December 21, 2026");
  EXPECT_EQ(DayTitle(board.days[1]), "1 New User on January 02, 1999");
  EXPECT_EQ(UserText(board.days[0].users[0], false), "Tina Schön #1, 2400 Baud");
  EXPECT_EQ(UserText(board.days[0].users[0], true), "Tina Schön #1, 2400 Baud, Hamburg");
  // Control bytes arrive as the console's glyphs, never as controls.
  EXPECT_EQ(UserText(board.days[0].users[1], false), "]]><x>&amp;☺←⌂ #12, 2400 Baud");
}

TEST(FeedDocumentTest, EscapesForEachFormat) {
  // An input that already holds "&amp;" is escaped again to "&amp;amp;", so a reader gets back the
  // very characters given.
  EXPECT_EQ(XmlEscaped("]]><a b='c'>&amp;\""), "]]&gt;&lt;a b=&apos;c&apos;&gt;&amp;amp;&quot;");
  EXPECT_EQ(JsonString("a\"\\\n\x01\x7f\xc3\xb6"), "\"a\\\"\\\\\\n\\u0001\\u007f\xc3\xb6\"");
}

TEST(FeedDocumentTest, WhatEachFormatHolds) {
  BoardDays board = Board();
  FeedOptions options;
  // Upper-case letters in the host show that the entry ids below use it lower-cased.
  options.board_url = "https://BBS.example.org/";
  const std::string atom = FeedDocument(board, options);
  EXPECT_NE(atom.find("<title>The &lt;Test&gt; &amp; &quot;Board&quot;</title>"), std::string::npos);
  EXPECT_NE(atom.find("<id>tag:bbs.example.org,2026-12-21:new-users</id>"), std::string::npos);
  EXPECT_NE(atom.find("<id>tag:bbs.example.org,1999-01-02:new-users</id>"), std::string::npos);
  EXPECT_EQ(atom.find("rel=\"self\""), std::string::npos);
  EXPECT_EQ(atom.find("Hamburg"), std::string::npos);  // no city unless asked
  // The second user's name contains "]]>", so this fails if ">" were copied as it is.
  EXPECT_EQ(atom.find("]]>"), std::string::npos);
  options.feed_url = "https://bbs.example.org/new.xml";
  options.city = true;
  const std::string with_self = FeedDocument(board, options);
  EXPECT_NE(with_self.find("<link rel=\"self\" type=\"application/atom+xml\" "
                           "href=\"https://bbs.example.org/new.xml\"/>"),
            std::string::npos);
  // The line break after the city separates the first user from the second.
  EXPECT_NE(with_self.find("Tina Schön #1, 2400 Baud, Hamburg\n"), std::string::npos);

  options.format = FeedFormat::kJson;
  options.city = false;
  const std::string json = FeedDocument(board, options);
  // The hex shows the stored name: 54 is the capital T and 94 the single CP437 byte for ö, unlike
  // the converted name beside it.
  EXPECT_NE(json.find("{\"number\": 1, \"name\": \"Tina Schön\", \"name_bytes\": "
                      "\"54494e4120534348944e\", \"first_call\": \"2026-12-21\", \"speed\": 2400}"),
            std::string::npos)
      << json;
  // The first user has a city, so its absence comes from the option alone.
  EXPECT_EQ(json.find("city"), std::string::npos);
  board.days.clear();
  EXPECT_EQ(FeedDocument(board, options), "[]\n");
}

}  // namespace
}  // namespace kelbry
