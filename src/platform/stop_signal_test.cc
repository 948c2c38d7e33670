// The point of no return, as every platform's commit uses it; this suite
// runs under wine too.
#include "platform/stop_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>

#include "testing/fake_env.h"

namespace kelbry {
namespace {

// A recorded signal is forgotten however the test ends.
struct Calm {
  Calm() { ClearStopSignal(); }
  ~Calm() { ClearStopSignal(); }
};

// Both listings put in place, with a stop signal recorded first or not.
std::optional<int> Commit(testing::FakeEnv& fake, bool signal_first) {
  fake.files.SetFile("LOGON.MSG", "old plain");
  fake.files.SetFile("LOGON.CLR", "old colour");
  std::unique_ptr<Replacement> plain;
  std::unique_ptr<Replacement> colour;
  std::unique_ptr<File> plain_file;
  std::unique_ptr<File> colour_file;
  EXPECT_EQ(fake.files.CreateReplacement("LOGON.MSG", plain, plain_file), 0);
  EXPECT_EQ(fake.files.CreateReplacement("LOGON.CLR", colour, colour_file), 0);
  EXPECT_EQ(plain_file->Write("new plain"), 0);
  EXPECT_EQ(colour_file->Write("new colour"), 0);
  plain_file.reset();
  colour_file.reset();
  if (signal_first) NoteStopSignal(SIGTERM);
  Replacement* const both[] = {plain.get(), colour.get()};
  return fake.Ends([&] { EXPECT_EQ(fake.files.CommitReplacements(both), 0); });
}

TEST(StopSignalTest, ASignalBeforeThePointOfNoReturnEndsTheRunThere) {
  Calm calm;
  testing::FakeEnv fake;
  EXPECT_EQ(Commit(fake, true), 128 + SIGTERM);
  EXPECT_FALSE(PastPointOfNoReturn());
  EXPECT_EQ(fake.files.Contents("LOGON.MSG"), "old plain");
  EXPECT_EQ(fake.files.Contents("LOGON.CLR"), "old colour");
}

TEST(StopSignalTest, PointOfNoReturnHoldsASignal) {
  Calm calm;
  testing::FakeEnv fake;
  EXPECT_EQ(Commit(fake, false), std::nullopt);
  EXPECT_TRUE(PastPointOfNoReturn());
  EXPECT_EQ(fake.files.Contents("LOGON.MSG"), "new plain");
  NoteStopSignal(SIGTERM);
  // The rest of the run goes on to its end.
  EXPECT_EQ(fake.Ends([&] {
              fake.console.WriteLine("after");
              fake.console.Pause(200);
            }),
            std::nullopt);
  // Back before it (every listing put back), the signal ends the run again.
  ReturnBeforePointOfNoReturn();
  EXPECT_EQ(fake.Ends([&] { fake.console.WriteLine("again"); }), 128 + SIGTERM);
}

TEST(StopSignalTest, AHeldSignalIsNotRaisedAgain) {
  EXPECT_EXIT(
      {
        ClearStopSignal();
        PassPointOfNoReturn();
        NoteStopSignal(SIGTERM);
        RaiseStopSignal();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kelbry
