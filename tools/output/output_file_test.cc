/*
 * Pins down which output names RefusedOutput turns away, by name alone and by comparison with real
 * input files in a temporary directory.
 */
#include "output/output_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace kelbry {
namespace {

TEST(OutputFileTest, RefusedNames) {
  for (const char* name : {"LOGON.CLR", "/srv/bbs/display/logon.msg", "x.Clr", "USER.LST",
                           "/srv/bbs/status.dat", "KELBRY.CFG", "work/Delete.Me", "/srv/www/",
                           "."}) {
    EXPECT_NE(RefusedOutput(name), "") << name;
  }
  // Near misses that have to stay allowed: a protected ending followed by another, a longer name,
  // and "MSG" or "clr" with no dot before it.
  for (const char* name : {"logon.html", "/srv/www/new-users.html", "LOGON.CLR.html", "USER.LST2",
                           "MSG", "clr", "feed.xml"}) {
    EXPECT_EQ(RefusedOutput(name), "") << name;
  }
#ifdef _WIN32
  // Windows drops trailing dots and blanks: these name the host's files.
  for (const char* name : {"users\\USER.LST.", "STATUS.DAT. .", "KELBRY.CFG ", "x.MSG.",
                           "users\\USER.LST:feed", "feed.xml:x"}) {
    EXPECT_NE(RefusedOutput(name), "") << name;
  }
#endif
}

TEST(OutputFileTest, RefusesAFileBeingRead) {
  const testing::TempDir dir;
  const std::string input = (dir.path() / "board.bin").string();
  std::ofstream(input) << "x";
  // The extra "." makes the two paths differ as strings, so only a check of file identity can
  // refuse this one.
  EXPECT_NE(RefusedOutput((dir.path() / "." / "board.bin").string(), {input}), "");
  EXPECT_EQ(RefusedOutput((dir.path() / "other.xml").string(), {input}), "");
}

}  // namespace
}  // namespace kelbry
