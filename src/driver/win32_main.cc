// The kelbry program on Windows: the real machine wired into the run.
#include <cstdio>
#include <memory>

#include "driver/command_line.h"
#include "driver/program.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/log_display.h"
#include "platform/terminal_display.h"
#include "platform/win32_console.h"
#include "platform/win32_files.h"

int main(int argc, char** argv) {
  kelbry::InstallConsoleStop();
  kelbry::ConsoleOutput output(stdout);
  kelbry::SystemClock clock;
  kelbry::Win32FileSystem files;
  std::unique_ptr<kelbry::TerminalDisplay> terminal;
  std::unique_ptr<kelbry::LogDisplay> log;
  kelbry::Display* shown = nullptr;
  if (output.DrawsTerminal()) {
    terminal = std::make_unique<kelbry::TerminalDisplay>(stdout);
    shown = terminal.get();
  } else {
    log = std::make_unique<kelbry::LogDisplay>(stdout);
    shown = log.get();
  }
  kelbry::StopCheckDisplay display(*shown);
  kelbry::Console console(&display, clock);
  kelbry::Env env{files, console, clock};
  int exit_code = kelbry::RunProgram(env, kelbry::CommandTail(argc, argv));
  if (terminal) terminal->End(console);
  std::fflush(stdout);
  return exit_code;
}
