// The Windows console around a run.
//
// Ctrl-C, Ctrl-Break and closing the window end the run as a signal does
// on POSIX: the request is noted by the console's handler thread, and the
// run ends (RunEnded, unwinding) at its next pause or console change, with
// exit code 130 for Ctrl-C and Ctrl-Break and 129 for a closed window. A
// closed window's handler holds the process until the run has unwound.
#ifndef KELBRY_PLATFORM_WIN32_CONSOLE_H_
#define KELBRY_PLATFORM_WIN32_CONSOLE_H_

#include <chrono>
#include <cstdio>

#include "platform/console.h"

namespace kelbry {

inline constexpr int kExitInterrupted = 130;
inline constexpr int kExitWindowClosed = 129;

void InstallConsoleStop();
// Ends the run when a stop was asked; only the first call after it ends it,
// so the unwinding run can still show its last screen.
void EndRunIfStopped();
// Waits for `duration`, or less when a stop is asked meanwhile.
void WaitUnlessStopped(std::chrono::milliseconds duration);

// A display that looks for a stop on every hook, then passes it on.
class StopCheckDisplay final : public Display {
 public:
  explicit StopCheckDisplay(Display& inner) : inner_(inner) {}
  void RowLeft(const Console& console, int row) override;
  void Bell() override;
  void Changed(const Console& console) override;
  void Sync(const Console& console) override;

 private:
  Display& inner_;
};

// Standard output for the run: binary, so the log's bytes are the same as
// on POSIX. When it is a console, UTF-8 output and virtual-terminal
// processing are switched on for the run and restored after.
class ConsoleOutput {
 public:
  explicit ConsoleOutput(std::FILE* out);
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  // A console that draws escape sequences and holds 80 x 25 cells: the
  // terminal display's. Otherwise the log.
  bool DrawsTerminal() const { return draws_terminal_; }
  // A console that carries out escape sequences, whatever its size.
  bool TakesEscapes() const { return takes_escapes_; }

 private:
  void* handle_ = nullptr;
  bool is_console_ = false;
  bool takes_escapes_ = false;
  bool draws_terminal_ = false;
  unsigned long saved_mode_ = 0;
  unsigned saved_code_page_ = 0;
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_WIN32_CONSOLE_H_
