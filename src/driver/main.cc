// The kelbry program: the real machine wired into the run.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "driver/diagnostic.h"
#include "driver/exit_codes.h"
#include "driver/program.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/log_display.h"
#include "platform/posix_files.h"
#include "platform/stop_signal.h"
#include "platform/terminal_display.h"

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
  kelbry::InstallStopSignals();
  kelbry::SystemClock clock;
  kelbry::PosixFileSystem files;
  std::unique_ptr<kelbry::TerminalDisplay> terminal;
  std::unique_ptr<kelbry::LogDisplay> log;
  kelbry::Display* display = nullptr;
  if (isatty(STDOUT_FILENO) && TerminalDraws() && TerminalFits()) {
    terminal = std::make_unique<kelbry::TerminalDisplay>(stdout);
    display = terminal.get();
  } else {
    log = std::make_unique<kelbry::LogDisplay>(stdout);
    display = log.get();
  }
  kelbry::Console console(display, clock);
  kelbry::Env env{files, console, clock};
  int exit_code = kelbry::RunProgram(env, kelbry::CommandTail(argc, argv));
  if (terminal) terminal->End(console);
  std::fflush(stdout);
  // A run that ended on a file names it, below the screen: the screen's
  // message alone cannot tell a missing directory from a read-only one.
  const kelbry::FileFailure* failure = files.LastFailure();
  if (exit_code != kelbry::kExitSuccess && failure != nullptr) {
    const bool mid_row = terminal && isatty(STDERR_FILENO) && console.ScreenColumn() != 1;
    std::string line = mid_row ? "\n" : "";
    line += kelbry::DiagnosticLine(*failure) + "\n";
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  }
  // Left as a normal end leaves it; then the caller learns what ended it.
  kelbry::RaiseStopSignal();
  return exit_code;
}
