/*
 * Checks how a run starts and how it ends early, on a fake environment whose rows, sleeps, bells
 * and file opens are read back afterwards. Three tests go through RunProgram with a tail that ends
 * in exit code 1, by the usage screen or for want of STATUS.DAT. The other calls StartUp directly,
 * since the directory and the status record come back through its reference parameters. Each run
 * gets a FakeEnv of its own, so nothing recorded by one case counts in the next.
 */
#include "driver/program.h"

#include <gtest/gtest.h>

#include <utility>

#include "testing/board.h"
#include "testing/fake_env.h"

namespace kelbry {
namespace {

using ::kelbry::testing::FakeEnv;
using std::chrono::milliseconds;

TEST(ProgramTest, WrongParameterCountShowsUsage) {
  // No tail, blanks alone and two parameters: blanks count as no parameter.
  for (std::string tail : {"", "   ", "C:\\BBS C:\\OTHER"}) {
    FakeEnv fake;
    EXPECT_EQ(RunProgram(fake.env, tail), 1) << tail;
    // The text is 42 characters, so 18 blanks on each side and the two border characters fill the
    // 80 columns.
    EXPECT_EQ(fake.Row(4), "\xBA" + std::string(18, ' ') +
                               "Program Status for KELBRY for K.V.R. v2.6e" +
                               std::string(18, ' ') + "\xBA");
    EXPECT_EQ(fake.Row(8),
              "The first parameter passed to this program must be the path to the");
    EXPECT_EQ(fake.Row(9), "STATUS.DAT file.");
    EXPECT_EQ(fake.Row(10), "");
    EXPECT_EQ(fake.Row(11), "Please read the documentation for correct usage of this program.");
    EXPECT_EQ(fake.console.At(1, 8).color, (ColorPair{15, 0}));
    EXPECT_EQ(fake.clock.sleeps,  // pause: the program's own, recorded
              (std::vector<milliseconds>{milliseconds(1000), milliseconds(10000)}));
    EXPECT_EQ(fake.files.open_calls, 0) << "no file is touched";
  }
}

TEST(ProgramTest, StartUpUpperCasesTheOneParameter) {
  FakeEnv fake;
  fake.files.SetFile("C:\\BBS\\DATA\x84\\STATUS.DAT",
                     testing::StatusFile(testing::BoardStatus{}));
  ShareState share;
  std::string host_dir;
  StatusRecord status;
  StartUp(fake.env, share, "  c:\\bbs\\data\x84  ", host_dir, status);
  // The blanks around the parameter are gone and a to z are raised, but the byte 0x84 stays as it
  // was, although code page 437 has a capital for it (0x8E).
  EXPECT_EQ(host_dir, "C:\\BBS\\DATA\x84");
  EXPECT_EQ(status.UserDir, "C:\\KVR\\USERS\\");
  // Rows 1-24 cleared in the console's own colours; row 25 untouched.
  EXPECT_TRUE(fake.console.Touched(1, 24));
  EXPECT_FALSE(fake.console.Touched(1, 25));
  EXPECT_EQ(fake.console.At(1, 1).color, ColorPair{});
}

TEST(ProgramTest, StatusFailureEndsBeforeTheBanner) {
  FakeEnv fake;
  // One parameter, so the count check passes and the run ends at the status file instead.
  EXPECT_EQ(RunProgram(fake.env, "C:\\NOWHERE"), 1);
  EXPECT_EQ(fake.Row(1), "Unable to access STATUS.DAT!");
  EXPECT_EQ(fake.display.bells, 3);
  EXPECT_TRUE(fake.clock.sleeps.empty());  // pause: none taken
}

TEST(ProgramTest, TheRunsDosVersionDecidesTheSharingAsked) {
  // STATUS.DAT is looked for read-only, denying nothing; before DOS 3
  // without sharing bits.
  for (const auto& [dos_major, open_byte] : {std::pair{5, 0x40}, std::pair{2, 0x00}}) {
    FakeEnv fake;
    fake.env.dos_major = dos_major;
    EXPECT_EQ(RunProgram(fake.env, "C:\\NOWHERE"), 1);
    // An assertion that stops the test, as front() on an empty vector is undefined.
    ASSERT_FALSE(fake.files.open_bytes.empty()) << dos_major;
    EXPECT_EQ(fake.files.open_bytes.front(), open_byte) << dos_major;
  }
}

}  // namespace
}  // namespace kelbry
