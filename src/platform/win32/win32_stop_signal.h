// The console events that stop a run on Windows, in the terms of the
// POSIX stop signals (platform/stop_signal.h): Ctrl-C and Ctrl-Break are
// SIGINT (exit code 130), closing the console window is SIGHUP (129), and
// the system shutting down is SIGTERM (143). A user logging off is passed
// over: Windows does not say which user, and a run in the session that
// ends is ended by Windows anyway.
#ifndef KELBRY_PLATFORM_WIN32_WIN32_STOP_SIGNAL_H_
#define KELBRY_PLATFORM_WIN32_WIN32_STOP_SIGNAL_H_

namespace kelbry {

inline constexpr int kHangUpSignal = 1;
inline constexpr int kInterruptSignal = 2;
inline constexpr int kTerminateSignal = 15;

// The stop signal a console control event stands for; 0 for none.
int StopSignalOfConsoleEvent(unsigned long event);

// The console control handler InstallStopSignals registers; Windows calls
// it on a thread of its own. It notes the stop and, for the events after
// which Windows ends the process as soon as the handler returns (a closed
// window, a shutdown), it does not return: the run unwinds and exits with
// its own code first. Returns whether the event was handled.
bool OnConsoleEvent(unsigned long event);

// Lets handlers held by OnConsoleEvent return; for tests.
void ReleaseHeldConsoleHandlers();

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_WIN32_WIN32_STOP_SIGNAL_H_
