#include "platform/stop_signal.h"

#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "testing/memory_files.h"
#include "platform/run_end.h"
#include "platform/dos/text_file.h"
#include "testing/fake_env.h"
#include "testing/open_output.h"
#include "testing/posix/proc_state.h"
#include "testing/wait_for.h"

namespace kelbry {
namespace {

using std::chrono::hours;

// In a child of its own: the handlers stay out of the test runner.
// deadline: a child whose sleep never wakes is killed, failing the test.
void InChild(const std::function<bool()>& body) {
  EXPECT_EXIT(
      {
        // deadline: past the waits inside, so theirs is the failure told;
        // SIGKILL, since SIGALRM is a stop signal the body records.
        sigevent kill_event{};
        kill_event.sigev_notify = SIGEV_SIGNAL;
        kill_event.sigev_signo = SIGKILL;
        timer_t deadline;
        itimerspec in_30s{};
        in_30s.it_value.tv_sec = 30;
        if (timer_create(CLOCK_MONOTONIC, &kill_event, &deadline) != 0 ||
            timer_settime(deadline, 0, &in_30s, nullptr) != 0) {
          _exit(2);
        }
        _exit(body() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StopSignalTest, PipeAndFileSizeSignalsAreIgnoredStopSignalsRecorded) {
  for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                   SIGPROF, SIGXCPU}) {
    InChild([stop] {
      InstallStopSignals();
      raise(SIGPIPE);
      raise(SIGXFSZ);
      raise(stop);
      raise(SIGINT);  // a second one does not replace the first
      return StopSignal() == stop;
    });
  }
}

TEST(StopSignalTest, FaultSignalsStayFatal) {
  // After a fault the run's state is not to be trusted: no unwinding.
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    EXPECT_EXIT(
        {
          const rlimit no_core{};  // no core left by the test
          setrlimit(RLIMIT_CORE, &no_core);
          signal(fault, SIG_DFL);  // a sanitizer's own handler out of the way
          InstallStopSignals();
          raise(fault);
          _exit(0);
        },
        ::testing::KilledBySignal(fault), "")
        << sigabbrev_np(fault);
  }
}

TEST(StopSignalTest, SleepWakesOnASignalThatComesDuringIt) {  // pause: the program's own
  InChild([] {
    InstallStopSignals();
    const pid_t waiting = getpid();
    if (fork() == 0) {
      const std::string waited = testing::WaitFor("the pause to begin", [waiting] {
        return testing::WaitsInSystemCall(waiting, SYS_pselect6);
      });
      if (!waited.empty()) std::fprintf(stderr, "%s\n", waited.c_str());
      kill(waiting, SIGTERM);
      _exit(0);
    }
    SleepUnlessStopped(hours(1));  // pause: the program's own
    return StopSignal() == SIGTERM;
  });
}

TEST(StopSignalTest, SleepDoesNotStartAfterASignal) {  // pause: the program's own
  InChild([] {
    InstallStopSignals();
    raise(SIGHUP);
    SleepUnlessStopped(hours(1));  // pause: the program's own
    return StopSignal() == SIGHUP;
  });
}

TEST(StopSignalTest, RaisedAgainWithItsDefaultAction) {
  EXPECT_EXIT(
      {
        InstallStopSignals();
        raise(SIGTERM);
        RaiseStopSignal();
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(
      {
        InstallStopSignals();
        RaiseStopSignal();  // none recorded: nothing raised
        _exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

// Every place where the run looks: a recorded signal ends it there, with
// 128 + N.
TEST(StopSignalTest, RunEndsAtItsConsoleOperationsPausesAndFileLoops) {
  struct Case {
    std::string name;
    std::function<void(testing::FakeEnv&)> step;
  };
  const Case cases[] = {
      {"write", [](testing::FakeEnv& e) { e.console.WriteText("x"); }},
      {"progress frame", [](testing::FakeEnv& e) { e.console.WriteInPlace('/'); }},
      {"window", [](testing::FakeEnv& e) { e.console.SetWindow(1, 8, 80, 24); }},
      {"pause", [](testing::FakeEnv& e) { e.console.Pause(200); }},
      {"reading a text file",
       [](testing::FakeEnv& e) {
         e.files.SetFile("DELETE.ME", "line\r\n");
         TextFile file;
         ASSERT_EQ(file.OpenInput(e.files, "DELETE.ME"), 0);
         std::string line;
         file.ReadLine(line);
       }},
      {"writing a text file block",
       [](testing::FakeEnv& e) {
         TextFile file(16);
         ASSERT_EQ(testing::OpenOutput(file, e.files, "DELETE.ME"), 0);
         file.Write(std::string(40, 'x'));
       }},
  };
  for (const Case& c : cases) {
    testing::FakeEnv env;
    NoteStopSignal(SIGTERM);
    std::optional<int> ended = env.Ends([&] { c.step(env); });
    ClearStopSignal();
    EXPECT_EQ(ended, 128 + SIGTERM) << c.name;
    // Without a signal the same step goes through.
    testing::FakeEnv calm;
    EXPECT_EQ(calm.Ends([&] { c.step(calm); }), std::nullopt) << c.name;
  }
}

TEST(StopSignalTest, ClosingAFileNeverEndsTheRun) {
  // A close may run while the stack unwinds, where a throw would abort.
  testing::FakeEnv env;
  TextFile file(16);
  ASSERT_EQ(testing::OpenOutput(file, env.files, "DELETE.ME"), 0);
  ASSERT_EQ(file.Write("short"), 0);
  NoteStopSignal(SIGINT);
  int error = -1;
  std::optional<int> ended = env.Ends([&] { error = file.Close(); });
  ClearStopSignal();
  EXPECT_EQ(ended, std::nullopt);
  EXPECT_EQ(error, 0);
}

}  // namespace
}  // namespace kelbry
