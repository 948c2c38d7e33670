// The Windows console around a run. Its stops (Ctrl-C, Ctrl-Break, a
// closed window) are in platform/win32/win32_stop_signal.h.
#ifndef KELBRY_PLATFORM_WIN32_WIN32_CONSOLE_H_
#define KELBRY_PLATFORM_WIN32_WIN32_CONSOLE_H_

#include <cstdio>

#include "platform/dos/console.h"

namespace kelbry {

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

#endif  // KELBRY_PLATFORM_WIN32_WIN32_CONSOLE_H_
