// The kelbry program on Windows: the real machine wired into the run.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <new>

#include "driver/command_line.h"
#include "driver/screen_run.h"
#include "platform/clock.h"
#include "platform/heap_reserve.h"
#include "platform/stop_signal.h"
#include "platform/win32/win32_console.h"
#include "driver/win32_file_system.h"

namespace {

// Everything of the run is gone on return, the console's modes restored
// too, before a stop sets the exit code.
int Run(int argc, char** argv) {
  kelbry::ConsoleOutput output(stdout);
  kelbry::SystemClock clock;
  kelbry::Win32FileSystem files(clock);
  // Standard error is taken to share the console window with the screen.
  const kelbry::ScreenRun run = kelbry::RunOnStandardOutput(
      files, clock, kelbry::CommandTail(argc, argv), output.DrawsTerminal(), true);
  if (!run.diagnostic.empty()) {
    [[maybe_unused]] const int ignored =
        _write(2, run.diagnostic.data(), static_cast<unsigned>(run.diagnostic.size()));
  }
  return run.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  // Line ends as on Linux on standard error too.
  _setmode(2, _O_BINARY);
  kelbry::InstallHeapReserve();
  kelbry::InstallStopSignals();
  int exit_code = 0;
  try {
    exit_code = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Before the run's console or after it.
    kelbry::EndForExhaustedHeap();
  }
  kelbry::RaiseStopSignal();
  return exit_code;
}
