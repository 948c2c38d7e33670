// The kelbry program on Windows: the real machine wired into the run.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>

#include "driver/command_line.h"
#include "driver/diagnostic.h"
#include "driver/exit_codes.h"
#include "driver/program.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/log_display.h"
#include "platform/stop_signal.h"
#include "platform/terminal_display.h"
#include "platform/win32_console.h"
#include "platform/win32_files.h"

namespace {

// Everything of the run is gone on return, the console's modes restored
// too, before a stop sets the exit code.
int Run(int argc, char** argv) {
  kelbry::ConsoleOutput output(stdout);
  kelbry::SystemClock clock;
  kelbry::Win32FileSystem files;
  std::unique_ptr<kelbry::TerminalDisplay> terminal;
  std::unique_ptr<kelbry::LogDisplay> log;
  kelbry::Display* display = nullptr;
  if (output.DrawsTerminal()) {
    terminal = std::make_unique<kelbry::TerminalDisplay>(stdout);
    display = terminal.get();
  } else {
    log = std::make_unique<kelbry::LogDisplay>(stdout);
    display = log.get();
  }
  kelbry::Console console(display, clock);
  kelbry::Env env{files, console, clock};
  const int exit_code = kelbry::RunProgram(env, kelbry::CommandTail(argc, argv));
  if (terminal) terminal->End(console);
  std::fflush(stdout);
  // A run that ended on a file names it, below the screen, as on Linux.
  const kelbry::FileFailure* failure = files.LastFailure();
  if (exit_code != kelbry::kExitSuccess && failure != nullptr) {
    std::string line = terminal && console.ScreenColumn() != 1 ? "\n" : "";
    line += kelbry::DiagnosticLine(*failure) + "\n";
    [[maybe_unused]] const int ignored =
        _write(2, line.data(), static_cast<unsigned>(line.size()));
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  // Line ends as on Linux on standard error too.
  _setmode(2, _O_BINARY);
  kelbry::InstallStopSignals();
  const int exit_code = Run(argc, argv);
  kelbry::RaiseStopSignal();
  return exit_code;
}
