#include "driver/screen_run.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "driver/diagnostic.h"
#include "driver/exit_codes.h"
#include "driver/program.h"
#include "platform/dos/console.h"
#include "platform/env.h"
#include "platform/dos/log_display.h"
#include "platform/dos/terminal_display.h"

namespace kelbry {

ScreenRun RunOnStandardOutput(FileSystem& files, Clock& clock, std::string_view command_tail,
                              bool draw_terminal, bool errors_share_screen) {
  std::unique_ptr<TerminalDisplay> terminal;
  std::unique_ptr<LogDisplay> log;
  Display* display = nullptr;
  if (draw_terminal) {
    terminal = std::make_unique<TerminalDisplay>(stdout);
    display = terminal.get();
  } else {
    log = std::make_unique<LogDisplay>(stdout);
    display = log.get();
  }
  Console console(display, clock);
  Env env{files, console, clock};
  ScreenRun run;
  run.exit_code = RunProgram(env, command_tail);
  if (terminal) terminal->End(console);
  std::fflush(stdout);
  // Below the screen, the run's notes, then the file a failed run ended
  // on: the screen's message alone cannot tell a missing directory from a
  // read-only one.
  std::vector<FileFailure> lines = std::move(env.notes);
  const FileFailure* failure = files.LastFailure();
  if (run.exit_code != kExitSuccess && failure != nullptr) lines.push_back(*failure);
  if (!lines.empty()) {
    const bool own_row = terminal && errors_share_screen && console.ScreenColumn() != 1;
    run.diagnostic.assign(own_row ? 1 : 0, '\n');
  }
  for (const FileFailure& line : lines) {
    run.diagnostic.append(DiagnosticLine(line));
    run.diagnostic.push_back('\n');
  }
  return run;
}

}  // namespace kelbry
