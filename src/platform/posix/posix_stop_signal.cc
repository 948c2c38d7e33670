#include "platform/stop_signal.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <time.h>

#include <array>

namespace kelbry {
namespace {

// Every signal whose default action ends the process but for the faults,
// whose state is not to be trusted, and SIGPIPE and SIGXFSZ, which are
// failed writes.
constexpr std::array<int, 10> kStopSignals = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1,
                                              SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

// Once a stop signal has come, a write that waits on a stopped terminal or
// on a pipe nobody reads would wait for ever, the signal only restarting
// it. From then on this timer's signal, which restarts nothing, cuts such
// a wait short every second; writes that do not wait never see it.
timer_t watchdog;
bool watchdog_made = false;

int WatchdogSignal() { return SIGRTMIN; }

void OnWatchdog(int) {}

void OnStopSignal(int signal) {
  NoteStopSignal(signal);
  if (watchdog_made) {
    itimerspec every_second{};
    every_second.it_value.tv_sec = 1;
    every_second.it_interval.tv_sec = 1;
    timer_settime(watchdog, 0, &every_second, nullptr);
  }
}

}  // namespace

// The signal itself cuts a sleep short (pselect returns), and the handler
// starts the watchdog.
void internal::OnStopSignalNoted() {}

void internal::OnStopSignalCleared() {}

void InstallStopSignals() {
  // Ready before any stop signal can come.
  struct sigaction wake {};
  wake.sa_handler = OnWatchdog;
  sigemptyset(&wake.sa_mask);
  sigaction(WatchdogSignal(), &wake, nullptr);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = WatchdogSignal();
  watchdog_made = timer_create(CLOCK_MONOTONIC, &event, &watchdog) == 0;

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction record {};
  record.sa_handler = OnStopSignal;
  // Reads and writes carry on; the run looks at the flag between them.
  record.sa_flags = SA_RESTART;
  record.sa_mask = StopSet();
  for (int signal : kStopSignals) sigaction(signal, &record, nullptr);
}

namespace {
sigset_t mask_before_hold;
}  // namespace

void HoldStopSignals(bool hold) {
  if (hold) {
    sigset_t every_signal;
    sigfillset(&every_signal);
    pthread_sigmask(SIG_BLOCK, &every_signal, &mask_before_hold);
  } else {
    pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
  }
}

void SleepUnlessStopped(std::chrono::milliseconds duration) {
  using std::chrono::steady_clock;
  // Blocked until pselect unblocks them atomically: a signal that comes
  // between the look at the flag and the wait cannot be missed.
  const sigset_t stops = StopSet();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &stops, &old);
  sigset_t waiting = old;
  for (int signal : kStopSignals) sigdelset(&waiting, signal);
  const steady_clock::time_point deadline = steady_clock::now() + duration;
  while (StopSignal() == 0) {
    const auto left = deadline - steady_clock::now();
    if (left <= steady_clock::duration::zero()) break;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(seconds.count());
    wait.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
    // 0 is the whole wait gone; -1 a signal, perhaps another one.
    if (pselect(0, nullptr, nullptr, nullptr, &wait, &waiting) == 0) break;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void RaiseStopSignal() {
  const int signal = StopSignal();
  if (signal == 0 || PastPointOfNoReturn()) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // A stopped run is no fault: SIGQUIT and SIGXCPU leave no core behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

}  // namespace kelbry
