/*
 * Checks which command lines ParseViewOptions accepts, what it fills in and that a refusal comes
 * with a message. Accepted lines are looked at field by field; the refused ones share a table and
 * one loop.
 */
#include "kelbry-view/view_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelbry {
namespace {

TEST(ViewOptionsTest, CommandLines) {
  std::string error;
  auto parse = [&error](std::vector<std::string> args) {
    // Cleared each time, so a message left by an earlier refusal cannot satisfy the check in the
    // loop below.
    error.clear();
    return ParseViewOptions(args, error);
  };

  auto terminal = parse({"LOGON.CLR"});
  ASSERT_TRUE(terminal);
  EXPECT_FALSE(terminal->html);
  EXPECT_EQ(terminal->file, "LOGON.CLR");

  // Mixes both ways to give a value, "--font-url=..." and a separate argument, and puts options
  // after the file.
  auto page = parse({"--html", "--title", "Our board", "--font-url=https://f.example/v.woff",
                     "LOGON.CLR", "--output", "/srv/www/new.html", "--fragment"});
  ASSERT_TRUE(page) << error;
  EXPECT_TRUE(page->html);
  EXPECT_TRUE(page->fragment);
  EXPECT_EQ(page->title, "Our board");
  EXPECT_EQ(page->font_url, "https://f.example/v.woff");
  EXPECT_EQ(page->output, "/srv/www/new.html");
  EXPECT_EQ(page->file, "LOGON.CLR");
  EXPECT_EQ(parse({"--html", "--feed-url", "https://b.example/f.xml", "A.CLR"})->feed_url,
            "https://b.example/f.xml");
  EXPECT_FALSE(parse({"--html", "--feed-url", "https://b.example/\"><x", "A.CLR"}));
  // The same URL was accepted above; here only --html is lacking.
  EXPECT_FALSE(parse({"--feed-url", "https://b.example/f.xml", "A.CLR"}));

  // "--title=" gives a title that is set but empty, and after "--" a name with a leading dash is a
  // file.
  auto dashed = parse({"--html", "--title=", "--", "-odd.CLR"});
  ASSERT_TRUE(dashed) << error;
  EXPECT_EQ(dashed->title, "");
  EXPECT_EQ(dashed->file, "-odd.CLR");

  EXPECT_TRUE(parse({"--help"})->help);
  EXPECT_TRUE(parse({"-h"})->help);
  EXPECT_TRUE(parse({"--version"})->version);

  const std::vector<std::vector<std::string>> refused = {
      {},
      {"A.CLR", "B.CLR"},
      {"--html"},
      {"--title", "T", "A.CLR"},
      {"--fragment", "A.CLR"},
      {"--output", "a.html", "A.CLR"},
      {"--html", "--output", "", "A.CLR"},
      {"--html", "A.CLR", "--title"},
      {"--html", "--font-url", "ftp://f.example/v.woff", "A.CLR"},
      {"--html", "--fragment=yes", "A.CLR"},
      {"--html", "--pager", "A.CLR"},
      {"-q", "A.CLR"},
      {"--help", "A.CLR"},
      {"--html", "--version"},
  };
  for (const auto& args : refused) {
    // Names a failing line by its last argument; the empty list has none, and back() on it would
    // be undefined.
    EXPECT_FALSE(parse(args)) << (args.empty() ? "(none)" : args.back());
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace kelbry
