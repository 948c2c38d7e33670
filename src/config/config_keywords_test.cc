/*
 * Holds the keyword table against its two users, the manual page and the line reader. The first
 * test parses the page's tagged paragraphs with TaggedEntries and compares them, in order, with
 * the table, SettingText and RangeText. The second builds config lines from each table row and
 * passes them to ApplyConfigLine, so a new row is covered without a new case. The last pins the
 * literal wording, which the second only compares with BadValueMessage itself.
 */
#include "config/config_keywords.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

#include "config/config_line.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

const std::string kManualDir = KELBRY_SOURCE_DIR "/man/";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tagged paragraphs (.TP, then a .B or .BI line) of one section of a
// manual page, by the tag's first word, in the order they stand.
struct Entry {
  std::string keyword;
  std::string body;
};
// Walks the page once: inside is true from the section's .SH line to the next one, and text goes
// to the newest entry. Text before the first tag has no entry and is dropped.
std::vector<Entry> TaggedEntries(const std::string& page, std::string_view section) {
  std::vector<Entry> entries;
  const std::vector<std::string> lines = Lines(page);
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with(".SH")) inside = line == ".SH " + std::string(section);
    if (!inside) continue;
    if (line.starts_with(".TP") && i + 1 < lines.size()) {
      // Consumes the tag line too, so it never lands in a body. For .BI "LOG_DAYS " days, the cut
      // after the first blank and the removal of the quote leave LOG_DAYS " days, and the keyword
      // is LOG_DAYS.
      std::string tag = lines[++i];
      tag = tag.substr(tag.find(' ') + 1);
      if (tag.starts_with('"')) tag.erase(0, 1);
      entries.push_back({tag.substr(0, tag.find_first_of(" \"")), ""});
    } else if (line.starts_with(".SS") || line.starts_with(".PP")) {
      // The nameless entry collects the text that follows, which would otherwise count towards the
      // last keyword; erase_if drops it at the end.
      entries.push_back({"", ""});  // ends the paragraph before it
    } else if (!entries.empty()) {
      entries.back().body += line + "\n";
    }
  }
  std::erase_if(entries, [](const Entry& e) { return e.keyword.empty(); });
  return entries;
}

TEST(ConfigKeywordsTest, ManualListsEveryKeywordWithItsDefaultAndRange) {
  const std::string page = testing::ReadFile(kManualDir + "kelbry.1");
  ASSERT_FALSE(page.empty()) << kManualDir << "kelbry.1";
  const std::vector<Entry> entries = TaggedEntries(page, "CONFIGURATION");
  const ListConfig defaults;

  // ASSERT, not EXPECT: the loop indexes kConfigKeywords by the number of entries and could run
  // past its end.
  ASSERT_EQ(entries.size(), std::size(kConfigKeywords));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // In the order they are tried, which the manual says decides.
    const ConfigKeyword& keyword = kConfigKeywords[i];
    const Entry& entry = entries[i];
    EXPECT_EQ(entry.keyword, keyword.keyword);
    const std::string default_line = "Default: " + SettingText(defaults, keyword.setting) + ".";
    EXPECT_NE(entry.body.find(default_line + "\n"), std::string::npos)
        << keyword.keyword << " wants " << default_line << " in:\n" << entry.body;
    const std::string range = RangeText(keyword);
    if (range.empty()) {
      EXPECT_EQ(entry.body.find("Range:"), std::string::npos) << keyword.keyword;
    } else {
      EXPECT_NE(entry.body.find("Range: " + range + ".\n"), std::string::npos)
          << keyword.keyword << " wants Range: " << range << ". in:\n" << entry.body;
    }
  }
}

TEST(ConfigKeywordsTest, ReaderFollowsTheTable) {
  const ListConfig defaults;
  for (const ConfigKeyword& keyword : kConfigKeywords) {
    const std::string name(keyword.keyword);
    ListConfig config;
    switch (keyword.kind) {
      case KeywordKind::Flag:
        EXPECT_EQ(SettingText(defaults, keyword.setting), "off") << name;
        EXPECT_EQ(ApplyConfigLine(name, config), "");
        EXPECT_EQ(SettingText(config, keyword.setting), "on") << name;
        break;
      case KeywordKind::Number:
        for (int n : {keyword.low, keyword.high}) {
          EXPECT_EQ(ApplyConfigLine(name + " " + std::to_string(n), config), "") << name;
          EXPECT_EQ(SettingText(config, keyword.setting), std::to_string(n)) << name;
        }
        for (int n : {keyword.low - 1, keyword.high + 1}) {
          // Starts from the defaults again, as the values accepted above are still in config and
          // would upset the check that a bad value changes nothing.
          config = ListConfig{};
          EXPECT_EQ(ApplyConfigLine(name + " " + std::to_string(n), config),
                    BadValueMessage(keyword))
              << name << " " << n;
          EXPECT_EQ(SettingText(config, keyword.setting), SettingText(defaults, keyword.setting));
        }
        break;
      case KeywordKind::Name: {
        // Eight N's and XYZ must come back as eight N's, which ties the fixed cut in SplitDosPath
        // to the table's high.
        const std::string longest(static_cast<std::size_t>(keyword.high), 'N');
        EXPECT_EQ(ApplyConfigLine(name + " " + longest + "XYZ", config), "");
        EXPECT_EQ(SettingText(config, keyword.setting), longest);
        EXPECT_EQ(ApplyConfigLine(name + " ", config), BadValueMessage(keyword));
        break;
      }
    }
  }
}

TEST(ConfigKeywordsTest, MessagesNameTheKeywordAndItsRange) {
  std::map<std::string_view, std::string> messages;
  for (const ConfigKeyword& keyword : kConfigKeywords) {
    if (keyword.kind != KeywordKind::Flag) messages[keyword.keyword] = BadValueMessage(keyword);
  }
  EXPECT_EQ(messages["LOG_DAYS"], "The Config Option \"LOG_DAYS\" must be in the range 1-365!");
  EXPECT_EQ(messages["BACK_COLOR"], "The Config Option \"BACK_COLOR\" must be in the range 0-7!");
  EXPECT_EQ(messages["OUTPUT_NAME"],
            "The Config Option \"OUTPUT_NAME\" must contain the File Name (without EXT)!");
  // OUTPUT_NAME and the four numbers; the three flags have no complaint.
  EXPECT_EQ(messages.size(), 5u);
}

}  // namespace
}  // namespace kelbry
