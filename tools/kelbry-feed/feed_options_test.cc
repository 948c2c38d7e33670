/*
 * Parses whole command lines with ParseFeedOptions. Accepted lines have their fields compared, and
 * a table of refused lines must each give no options and a message. No board is read, so the
 * directories named need not exist.
 */
#include "kelbry-feed/feed_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelbry {
namespace {

TEST(FeedOptionsTest, CommandLines) {
  std::string error;
  auto parse = [&error](std::vector<std::string> args) {
    // Cleared before each parse, so a message left by an earlier line cannot satisfy the check for
    // a non-empty error.
    error.clear();
    return ParseFeedOptions(args, error);
  };
  // Mixes "--name value" with "--name=value" and puts the directory between options. 32767 is the
  // highest number accepted.
  auto atom = parse({"--board-url", "https://BBS.Example.org:8080/home", "/srv/bbs",
                     "--feed-url=https://bbs.example.org/new.xml", "--exclude", "1,7,32767",
                     "--city", "--output", "/var/www/new.xml"});
  // Stops the test here on a refusal, since the lines below dereference the result.
  ASSERT_TRUE(atom) << error;
  EXPECT_EQ(atom->format, FeedFormat::kAtom);
  EXPECT_EQ(atom->dir, "/srv/bbs");
  EXPECT_EQ(atom->feed_url, "https://bbs.example.org/new.xml");
  EXPECT_EQ(atom->excluded, (std::set<int>{1, 7, 32767}));
  EXPECT_TRUE(atom->city);
  EXPECT_EQ(atom->output, "/var/www/new.xml");
  // The stored URL keeps its port and capitals; only UrlHost drops them.
  EXPECT_EQ(UrlHost(atom->board_url), "bbs.example.org");

  EXPECT_EQ(parse({"--json-feed", "--board-url=http://b.example", "D"})->format,
            FeedFormat::kJsonFeed);
  // After "--" a word that begins with a dash is the directory, not an option.
  auto json = parse({"--json", "--", "-odd"});
  ASSERT_TRUE(json) << error;
  EXPECT_EQ(json->format, FeedFormat::kJson);
  EXPECT_EQ(json->dir, "-odd");
  EXPECT_FALSE(json->city);
  // Passes without a directory or --board-url because help returns before those are checked.
  EXPECT_TRUE(parse({"--help"})->help);
  EXPECT_TRUE(parse({"--version"})->version);

  // The rows with a bad --exclude value also carry --json and a directory, so only the list can be
  // the reason: 32768 is one past the top and "1,,2" has an empty item.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"D"},  // a feed without --board-url
      {"--board-url", "ftp://b.example/", "D"},
      {"--board-url", "https://", "D"},
      {"--board-url", "https://b.example/a b", "D"},
      {"--board-url", "https://b.example/\"><x", "D"},
      {"--board-url", "https://user@b.example/", "D"},
      {"--board-url", "https://b.example/", "--feed-url", "javascript:alert(1)", "D"},
      {"--board-url", "https://b.example/"},
      {"--board-url", "https://b.example/", "D", "E"},
      {"--board-url", "https://b.example/", "D E"},
      {"--json", "--json-feed", "--board-url", "https://b.example/", "D"},
      {"--json", "--board-url", "https://b.example/", "D"},
      {"--json", "--exclude", "", "D"},
      {"--json", "--exclude", "1,,2", "D"},
      {"--json", "--exclude", "0", "D"},
      {"--json", "--exclude", "32768", "D"},
      {"--json", "--exclude", "-3", "D"},
      {"--json", "--exclude", "07", "D"},
      {"--json", "--exclude"},
      {"--json", "--output=", "D"},
      {"--json", "--city=yes", "D"},
      {"--json", "--atom", "D"},
      {"--json", "--help", "D"},
  };
  for (const auto& args : refused) {
    // Prints the arguments, as the table's rows have no names.
    EXPECT_FALSE(parse(args)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace kelbry
