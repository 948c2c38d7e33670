// The kelbry program: the real machine wired into the run.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string_view>

#include "driver/command_line.h"
#include "driver/exit_codes.h"
#include "driver/screen_run.h"
#include "platform/clock.h"
#include "platform/dos/console.h"
#include "driver/posix_file_system.h"
#include "platform/heap_reserve.h"
#include "platform/stop_signal.h"

namespace {

// The screen needs 80 x 25 cells; on a smaller terminal the log reads
// better than a drawing that overlaps itself.
bool TerminalFits() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return true;
  return size.ws_row >= kelbry::kScreenRows && size.ws_col >= kelbry::kScreenColumns;
}

// A terminal that cannot place the cursor (an editor's shell buffer, a
// serial console) reads the log, as a pipe does.
bool TerminalDraws() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term) != "dumb";
}

// A closed standard descriptor would be handed to the next file opened, a
// listing perhaps, and the log would land in it.
void OpenMissingStandardFiles() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) {
      std::_Exit(kelbry::kExitFailure);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenMissingStandardFiles();
  kelbry::InstallHeapReserve();
  kelbry::InstallStopSignals();
  int exit_code = kelbry::kExitSuccess;
  try {
    kelbry::SystemClock clock;
    kelbry::PosixFileSystem files(clock);
    const kelbry::ScreenRun run = kelbry::RunOnStandardOutput(
        files, clock, kelbry::CommandTail(argc, argv),
        isatty(STDOUT_FILENO) && TerminalDraws() && TerminalFits(), isatty(STDERR_FILENO) != 0);
    if (!run.diagnostic.empty()) {
      [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, run.diagnostic.data(),
                                               run.diagnostic.size());
    }
    exit_code = run.exit_code;
  } catch (const std::bad_alloc&) {
    // Before the run's console or after it.
    kelbry::EndForExhaustedHeap();
  }
  // Left as a normal end leaves it; then the caller learns what ended it.
  kelbry::RaiseStopSignal();
  return exit_code;
}
