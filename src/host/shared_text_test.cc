/*
 * Checks share modes and shared text files against an in-memory file system. The first tests call
 * SetShareMode and FileExists directly; the fixture's tests drive SharedText from AssignShared
 * through an open to Close, then look at the return codes, the open byte and the file's contents.
 * The fixture's text holds references to its fs and share, so a test can change or inspect either
 * between calls.
 */
#include "host/shared_text.h"

#include <gtest/gtest.h>

#include "testing/memory_files.h"

namespace kelbry {
namespace {

TEST(ShareModeTest, OpenBytesByDosVersion) {
  struct Case {
    int mode;
    std::uint8_t dos3, dos2;
  };
  const Case cases[] = {
      {ReadDenyWrite, 0x20, 0x00}, {WriteDenyAll, 0x11, 0x01}, {DefaultMode, 0x02, 0x02},
      {ReadDenyNone, 0x40, 0x00},  {WriteDenyNone, 0x41, 0x01},
  };
  for (const Case& c : cases) {
    ShareState share;
    SetShareMode(share, static_cast<std::uint8_t>(c.mode));
    EXPECT_EQ(share.OpenMode, c.dos3) << c.mode;
    share.dos_major = 2;
    SetShareMode(share, static_cast<std::uint8_t>(c.mode));
    EXPECT_EQ(share.OpenMode, c.dos2) << c.mode;
  }
  // Starts from 0x40, which differs from the initial 0x02, so a bad mode that fell back to the
  // default would show.
  ShareState share;
  SetShareMode(share, ReadDenyNone);
  for (int bad : {5, 6, 255}) {
    SetShareMode(share, static_cast<std::uint8_t>(bad));
    EXPECT_EQ(share.OpenMode, 0x40);
  }
}

TEST(ShareModeTest, FileExists) {
  MemoryFileSystem fs;
  ShareState share;
  fs.SetFile("A.DAT", "x");
  EXPECT_TRUE(FileExists(share, fs, "a.dat"));
  EXPECT_FALSE(FileExists(share, fs, "B.DAT"));
  EXPECT_FALSE(FileExists(share, fs, ""));
  // The file is there but its open fails: the answer is about opening, not about being listed.
  fs.FaultsFor("A.DAT").open_failures = 1;
  EXPECT_FALSE(FileExists(share, fs, "A.DAT"));
  // The error is consumed: nothing is left pending.
  EXPECT_EQ(share.ShareError, 0);
  EXPECT_EQ(fs.open_files, 0);
}

struct SharedTextTest : ::testing::Test {
  MemoryFileSystem fs;
  ShareState share;
  SharedText text{share, fs};
};

TEST_F(SharedTextTest, InputDeniesNothingAndRestoresDefaultMode) {
  // The last line has no line end, yet is read whole before AtEnd turns true.
  fs.SetFile("KELBRY.CFG", "one\r\ntwo");
  text.AssignShared("KELBRY.CFG");
  ASSERT_EQ(text.Reset(), 0);
  // The byte has to be taken from the file system's record: by the time Reset returns, OpenMode is
  // already back to 0x02.
  EXPECT_EQ(fs.open_bytes, (std::vector<std::uint8_t>{0x40}));
  EXPECT_EQ(share.OpenMode, 0x02);
  std::string line;
  ASSERT_EQ(text.ReadLine(line), 0);
  EXPECT_EQ(line, "one");
  ASSERT_EQ(text.ReadLine(line), 0);
  EXPECT_EQ(line, "two");
  bool eof = false;
  ASSERT_EQ(text.AtEnd(eof), 0);
  EXPECT_TRUE(eof);
  // Moves the mode away from the default again, since Reset has restored it and Close's own
  // restoring would not show otherwise.
  SetShareMode(share, ReadDenyNone);
  EXPECT_EQ(text.Close(), 0);
  EXPECT_EQ(share.OpenMode, 0x02);
  EXPECT_FALSE(text.IsOpen());
}

TEST_F(SharedTextTest, MissingFileFailsWithItsCode) {
  text.AssignShared("NONE.CFG");
  SetShareMode(share, ReadDenyNone);
  // The 2 is the file system's error for a missing file, carried through ShareError and Opened.
  EXPECT_EQ(text.Reset(), 2);
  EXPECT_FALSE(text.IsOpen());
  EXPECT_EQ(share.OpenMode, 0x02);
}

TEST_F(SharedTextTest, NameHoldsSixtyFourCharacters) {
  text.AssignShared(std::string(70, 'N'));
  EXPECT_EQ(text.name(), std::string(64, 'N'));
}

TEST_F(SharedTextTest, AppendLandsOnTheEofMark) {
  struct Case {
    std::string before;
    std::string after;  // after appending "NEW"
  };
  // The last byte, 299, lies in the block that starts at 256, so the mark at 260 is found. The
  // five bytes written replace 260 to 264, and the text after them stays: nothing is cut off and
  // the size remains 300.
  std::string block300(300, 'a');
  block300[260] = '\x1a';
  std::string expected300 = block300;
  expected300.replace(260, 5, "NEW\r\n");
  std::string early(300, 'b');
  early[10] = '\x1a';  // in an earlier block: not looked for
  // A file of exactly one block: its last byte is 127, so block 0 is searched and the mark at 0
  // found. The write covers the first five bytes and leaves the other 123.
  std::string exact128(128, 'c');
  exact128[0] = '\x1a';
  const Case cases[] = {
      {"", "NEW\r\n"},
      {"abc", "abcNEW\r\n"},
      {"abc\x1a", "abcNEW\r\n"},
      {block300, expected300},
      {early, early + "NEW\r\n"},
      {exact128, "NEW\r\n" + exact128.substr(5)},
  };
  for (const Case& c : cases) {
    // Each case gets its own file system and state in place of the fixture's, so no mode or
    // contents carry over.
    MemoryFileSystem files;
    ShareState state;
    SharedText log(state, files);
    files.SetFile("LOG.TXT", c.before);
    log.AssignShared("LOG.TXT");
    ASSERT_EQ(log.Append(), 0);
    EXPECT_EQ(state.OpenMode, 0x02);
    ASSERT_EQ(log.WriteLine("NEW"), 0);
    ASSERT_EQ(log.Close(), 0);
    EXPECT_EQ(files.Contents("LOG.TXT"), c.after) << c.before.size();
  }
}

TEST_F(SharedTextTest, AppendToMissingFileCreatesIt) {
  text.AssignShared("NEW.TXT");
  ASSERT_EQ(text.Append(), 0);
  ASSERT_EQ(text.WriteLine("x"), 0);
  ASSERT_EQ(text.Close(), 0);
  EXPECT_EQ(fs.Contents("NEW.TXT"), "x\r\n");
}

// Unlike Append, no position is looked for: none of the old text is left behind the shorter new
// line.
TEST_F(SharedTextTest, RewriteEmptiesAndWrites) {
  fs.SetFile("OUT.TXT", "old contents");
  text.AssignShared("OUT.TXT");
  ASSERT_EQ(text.Rewrite(), 0);
  ASSERT_EQ(text.WriteLine("new"), 0);
  ASSERT_EQ(text.Close(), 0);
  EXPECT_EQ(fs.Contents("OUT.TXT"), "new\r\n");
}

}  // namespace
}  // namespace kelbry
