// kelbry-sample(1) documents every option that --help shows, and no other.
#include "kelbry-sample/usage.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "testing/temp_dir.h"

namespace kelbry {
namespace {

// The long options named in `text`, its roff escapes taken out.
std::set<std::string> LongOptions(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "\\-") ++i;
    plain += text[i];
  }
  auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
  std::set<std::string> options;
  for (std::size_t at = plain.find("--"); at != std::string::npos; at = plain.find("--", at)) {
    std::size_t end = at + 2;
    if (end < plain.size() && letter(plain[end])) {
      while (end < plain.size() && (letter(plain[end]) || plain[end] == '-')) ++end;
      options.insert(plain.substr(at, end - at));
    }
    at = end;
  }
  return options;
}

// The lines of one section of a manual page.
std::string Section(const std::string& page, const std::string& heading) {
  std::istringstream in(page);
  std::string section;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SH")) {
      inside = line == ".SH " + heading;
    } else if (inside) {
      section += line + "\n";
    }
  }
  return section;
}

// The tag lines of the tagged paragraphs (.TP) of a section.
std::string Tags(const std::string& section) {
  std::istringstream in(section);
  std::string tags;
  bool next = false;
  for (std::string line; std::getline(in, line);) {
    if (next) tags += line + "\n";
    next = line.starts_with(".TP");
  }
  return tags;
}

TEST(SampleUsageTest, ManualAndHelpNameTheSameOptions) {
  const std::string page = testing::ReadFile(KELBRY_SOURCE_DIR "/man/kelbry-sample.1");
  ASSERT_FALSE(page.empty());
  const std::string help = SampleUsageText();
  const std::string usage = help.substr(0, help.find("\n\n"));
  std::string described;  // the option lines of --help, each at its start
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("  --")) described += line.substr(0, line.find(' ', 4)) + "\n";
  }

  const std::set<std::string> options = LongOptions(described);
  EXPECT_TRUE(options.contains("--dos-dir"));
  EXPECT_TRUE(options.contains("--force"));
  EXPECT_EQ(LongOptions(Tags(Section(page, "OPTIONS"))), options);
  // The synopses leave out --help and --version, which stand alone there.
  std::set<std::string> taking_a_board = options;
  taking_a_board.erase("--help");
  taking_a_board.erase("--version");
  EXPECT_EQ(LongOptions(usage), taking_a_board);
  std::set<std::string> synopsis = LongOptions(Section(page, "SYNOPSIS"));
  synopsis.erase("--help");
  synopsis.erase("--version");
  EXPECT_EQ(synopsis, taking_a_board);
}

}  // namespace
}  // namespace kelbry
