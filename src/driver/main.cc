// The kelbry program: the real machine wired into the run.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "driver/command_line.h"
#include "driver/program.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/log_display.h"
#include "platform/posix_files.h"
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

}  // namespace

int main(int argc, char** argv) {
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
  return exit_code;
}
