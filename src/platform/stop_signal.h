// The signals that stop a run: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF and SIGXCPU. The handler only
// records the signal; the run notices it at its pauses, console operations
// and file loops and ends from there as a run-time error ends it, so the
// stack unwinds. The entry point then raises the signal again with its
// default action, and the caller sees the run ended by it.
//
// On Windows the console's events stand for the signals
// (platform/win32/win32_stop_signal.h), and the run exits with 128 + N: Windows
// has no death by signal.
#ifndef KELBRY_PLATFORM_STOP_SIGNAL_H_
#define KELBRY_PLATFORM_STOP_SIGNAL_H_

#include <atomic>
#include <chrono>

namespace kelbry {

namespace internal {
// The first stop signal received, 0 for none.
inline std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores it");
// Set at the point of no return; read by the run alone.
inline std::atomic<bool> past_no_return{false};

// What each platform adds to NoteStopSignal, after the signal is recorded
// (it may run in a signal handler), and to ClearStopSignal.
void OnStopSignalNoted();
void OnStopSignalCleared();
}  // namespace internal

// Ignores SIGPIPE and SIGXFSZ, so a closed output and a file-size limit
// are failed writes, and routes the stop signals to the recorder. After a
// stop signal, a write held up for a second or more (a stopped terminal,
// a pipe nobody reads) fails with EINTR.
void InstallStopSignals();

// What the handler does; exposed for tests.
void NoteStopSignal(int signal);
// Forgets a recorded signal; for tests.
void ClearStopSignal();

inline int StopSignal() { return internal::stop_signal.load(std::memory_order_relaxed); }

// Ends the run (RunEnded, exit code 128 + N).
[[noreturn]] void EndForStopSignal();

// Cheap enough for every record of a scan.
inline void CheckStopSignal() {
  if (StopSignal() != 0 && !internal::past_no_return.load(std::memory_order_relaxed))
      [[unlikely]] {
    EndForStopSignal();
  }
}

// The point of no return: the moment the first new listing is put in
// place. A stop signal recorded before it ends the run here, the old
// listings standing (EndForStopSignal). One that comes from here on is
// held: it no longer ends the run, which ends as it would have without it
// (a complete run exits 0), and RaiseStopSignal passes it over.
void PassPointOfNoReturn();
// Back before it, for a commit that put every old listing back: a held
// signal ends the run again.
void ReturnBeforePointOfNoReturn();
// Whether the new listings are in place: what a failure from here on tells.
inline bool PastPointOfNoReturn() {
  return internal::past_no_return.load(std::memory_order_relaxed);
}

// While held, no stop signal reaches the process: one sent waits until
// they are let go (on Windows, where the console's handler only notes it,
// there is nothing to hold).
void HoldStopSignals(bool hold);

// Sleeps, waking early when a stop signal arrives (also one that arrived
// just before the call).
void SleepUnlessStopped(std::chrono::milliseconds duration);

// When a stop signal was recorded before the point of no return: its
// default action back, the signal raised again. Returns only when there
// was none.
void RaiseStopSignal();

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_STOP_SIGNAL_H_
