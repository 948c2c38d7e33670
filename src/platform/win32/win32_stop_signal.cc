#include "platform/win32/win32_stop_signal.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/stop_signal.h"

namespace kelbry {
namespace {

// Manual-reset events, made once: set while a stop is noted, and set to
// let held handlers go.
HANDLE StopEvent() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

HANDLE ReleaseEvent() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI ConsoleHandler(DWORD event) { return OnConsoleEvent(event) ? TRUE : FALSE; }

}  // namespace

int StopSignalOfConsoleEvent(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return kInterruptSignal;
    case CTRL_CLOSE_EVENT:
      return kHangUpSignal;
    case CTRL_SHUTDOWN_EVENT:
      return kTerminateSignal;
    default:
      return 0;
  }
}

bool OnConsoleEvent(unsigned long event) {
  // Handled and passed over, so Windows's own handler does not end the
  // process at once.
  if (event == CTRL_LOGOFF_EVENT) return true;
  const int signal = StopSignalOfConsoleEvent(event);
  if (signal == 0) return false;
  NoteStopSignal(signal);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // Windows gives a few seconds before it ends the process itself.
    ::WaitForSingleObject(ReleaseEvent(), INFINITE);
  }
  return true;
}

void ReleaseHeldConsoleHandlers() { ::SetEvent(ReleaseEvent()); }

// Wakes SleepUnlessStopped.
void internal::OnStopSignalNoted() { ::SetEvent(StopEvent()); }

void internal::OnStopSignalCleared() {
  ::ResetEvent(StopEvent());
  ::ResetEvent(ReleaseEvent());
}

void InstallStopSignals() {
  StopEvent();
  ReleaseEvent();
  ::SetConsoleCtrlHandler(ConsoleHandler, TRUE);
}

void HoldStopSignals(bool /*hold*/) {}

void SleepUnlessStopped(std::chrono::milliseconds duration) {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + duration;
  while (StopSignal() == 0) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) break;
    const DWORD wait = left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
    ::WaitForSingleObject(StopEvent(), wait);
  }
}

void RaiseStopSignal() {
  const int signal = StopSignal();
  if (signal == 0 || PastPointOfNoReturn()) return;
  // Windows has no death by signal: the exit code alone tells the caller.
  std::fflush(nullptr);
  std::_Exit(128 + signal);
}

}  // namespace kelbry
