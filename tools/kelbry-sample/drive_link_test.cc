// The lines the summary prints for a board given to KELBRY through a
// drive letter: the words quoted for the system's shell, and the link or
// subst that makes the letter lead to the board.
#include <gtest/gtest.h>

#include "kelbry-sample/sample_board.h"

namespace kelbry {
namespace {

struct LinkCase {
  std::string dos_dir;
  std::string command;  // "" for none
};

// The layout is worked out once and dos_dir alone changes, so each difference in the command comes
// from the letter and directories KELBRY is given.
void ExpectLinks(const std::string& board, const std::vector<LinkCase>& cases) {
  SampleOptions options;
  const SampleLayout layout = SampleLayoutOf(board);
  for (const LinkCase& c : cases) {
    options.dos_dir = c.dos_dir;
    EXPECT_EQ(DriveLinkCommand(options, layout), c.command) << c.dos_dir;
  }
}

#ifdef _WIN32
TEST(DriveLinkTest, SubstGivesWindowsTheBoardsDrive) {
  ExpectLinks("C:\\EMU\\K\\BBS", {
                                     {"K:\\BBS\\", "subst K: C:\\EMU\\K"},
                                     {"k:\\bbs", "subst k: C:\\EMU\\K"},
                                     {"K:\\EMU\\K\\BBS", "subst K: C:\\"},
                                     {"K:\\", "subst K: C:\\EMU\\K\\BBS"},
                                     {"K:\\OTHER\\", ""},
                                     {"\\BBS\\", ""},
                                 });
  EXPECT_EQ(SampleLayoutOf("C:/EMU/K").user_dir, "C:\\EMU\\K\\users\\");
}

TEST(DriveLinkTest, WordsAreQuotedForCmd) {
  EXPECT_EQ(ShellWord("C:\\EMU\\K"), "C:\\EMU\\K");
  EXPECT_EQ(ShellWord("K:"), "K:");
  // An unquoted & would end the command in cmd.
  EXPECT_EQ(ShellWord("C:\\A&B"), "\"C:\\A&B\"");
}
#else
TEST(DriveLinkTest, ALinkGivesKelbryTheBoardsDrive) {
  ExpectLinks("/srv/kvr", {
                              {"C:\\KVR\\", "cd /srv/kvr && ln -s /srv C:"},
                              {"c:\\kvr", "cd /srv/kvr && ln -s /srv c:"},
                              {"C:/KVR/", "cd /srv/kvr && ln -s /srv C:"},
                              {"C:\\SRV\\KVR", "cd /srv/kvr && ln -s / C:"},
                              {"K:\\", "cd /srv/kvr && ln -s /srv/kvr K:"},
                              {"K:", "cd /srv/kvr && ln -s /srv/kvr K:"},
                              {"C:\\OTHER\\", ""},
                              {"C:\\X\\SRV\\KVR", ""},
                              {"\\KVR\\", ""},
                          });
}

// The link must be there before KELBRY is run, so its line has to come first in the text.
TEST(DriveLinkTest, TheSummaryLinksTheDriveBeforeTheCommand) {
  SampleOptions options;
  options.today = std::chrono::year_month_day{std::chrono::year(2026), std::chrono::month(12),
                                              std::chrono::day(22)};
  SampleSummary summary;
  summary.layout = SampleLayoutOf("/srv/kvr");
  options.dos_dir = "C:\\KVR\\";
  const std::string linked = SummaryText(options, summary, {"/opt/kelbry", true});
  EXPECT_NE(linked.find("once with:\n  cd /srv/kvr && ln -s /srv C:\nKELBRY lists by the "),
            std::string::npos)
      << linked;
  // The argument loses its last backslash, and the rest are quoted because the shell would
  // otherwise drop them.
  EXPECT_TRUE(linked.ends_with("\n  cd /srv/kvr && /opt/kelbry 'C:\\KVR'\n")) << linked;
  // BBS is not the last directory of /srv/kvr, so no link can help and the summary explains that
  // instead.
  options.dos_dir = "C:\\BBS\\";
  const std::string unlinked = SummaryText(options, summary, {"/opt/kelbry", true});
  EXPECT_EQ(unlinked.find("ln -s"), std::string::npos) << unlinked;
  EXPECT_NE(unlinked.find("(C:\\BBS\\ must lead to /srv/kvr, which does not end in its "
                          "directories"),
            std::string::npos)
      << unlinked;
}

TEST(DriveLinkTest, WordsAreQuotedForTheShell) {
  EXPECT_EQ(ShellWord("/srv/kvr-1.2/build"), "/srv/kvr-1.2/build");
  EXPECT_EQ(ShellWord("K:"), "K:");
  EXPECT_EQ(ShellWord("C:\\KVR"), "'C:\\KVR'");
  // A single quote cannot stand inside single quotes: the word is closed, an escaped quote added,
  // and the word opened again.
  EXPECT_EQ(ShellWord("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellWord("$HOME"), "'$HOME'");
  // As a command's first word it would be an assignment.
  EXPECT_EQ(ShellWord("/opt/a=b/kelbry"), "'/opt/a=b/kelbry'");
  // Unquoted, an empty word would vanish from the command.
  EXPECT_EQ(ShellWord(""), "''");
}
#endif

}  // namespace
}  // namespace kelbry
