#include "platform/win32/win32_stop_signal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/run_ended.h"
#include "platform/stop_signal.h"

namespace kelbry {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

class Win32StopSignalTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearStopSignal(); }
  void TearDown() override {
    ReleaseHeldConsoleHandlers();
    ClearStopSignal();
  }
};

// Each event as Windows delivers it, on a thread of its own: the exit code
// the run ends with, and whether the handler holds the process until the
// run has unwound (Windows ends it as soon as such a handler returns).
TEST_F(Win32StopSignalTest, ConsoleEventsEndTheRunWithTheirExitCodes) {
  struct Case {
    const char* name;
    DWORD event;
    int exit_code;  // 0: the run goes on
    bool held;
  };
  const Case cases[] = {
      {"Ctrl-C", CTRL_C_EVENT, 130, false},
      {"Ctrl-Break", CTRL_BREAK_EVENT, 130, false},
      {"closed window", CTRL_CLOSE_EVENT, 129, true},
      {"shutdown", CTRL_SHUTDOWN_EVENT, 143, true},
      {"another user logging off", CTRL_LOGOFF_EVENT, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearStopSignal();
    std::atomic<bool> returned{false};
    std::atomic<bool> handled{false};
    std::thread handler([&] {
      handled = OnConsoleEvent(c.event);
      returned = true;
    });
    if (c.exit_code != 0) {
      // The run's pause wakes at once.
      SleepUnlessStopped(hours(1));  // pause: the program's own
      try {
        CheckStopSignal();
        ADD_FAILURE() << "the run went on";
      } catch (const RunEnded& end) {
        EXPECT_EQ(end.exit_code, c.exit_code);
      }
      if (c.held) {
        std::this_thread::sleep_for(milliseconds(100));  // deadline: a return would come by now
        EXPECT_FALSE(returned.load());
      } else {
        handler.join();
      }
    } else {
      handler.join();
      EXPECT_EQ(StopSignal(), 0);
      CheckStopSignal();
    }
    ReleaseHeldConsoleHandlers();
    if (handler.joinable()) handler.join();
    // Handled, so Windows's own handler does not end the process at once.
    EXPECT_TRUE(handled.load());
  }
}

TEST_F(Win32StopSignalTest, SleepWakesOnAStopAndDoesNotStartAfterOne) {  // pause: the program's own
  // The stop may come before the pause begins or during it: either ends it.
  std::thread stopper([] { NoteStopSignal(kInterruptSignal); });
  SleepUnlessStopped(hours(1));  // pause: the program's own
  stopper.join();
  EXPECT_EQ(StopSignal(), kInterruptSignal);
  // A later stop does not replace the first.
  NoteStopSignal(kHangUpSignal);
  SleepUnlessStopped(hours(1));  // pause: the program's own
  EXPECT_EQ(StopSignal(), kInterruptSignal);
}

TEST_F(Win32StopSignalTest, RaiseExitsWithTheSignalsCode) {
  EXPECT_EXIT(
      {
        NoteStopSignal(kHangUpSignal);
        RaiseStopSignal();
        std::exit(0);
      },
      ::testing::ExitedWithCode(129), "");
  // Without a stop it returns.
  RaiseStopSignal();
}

}  // namespace
}  // namespace kelbry
