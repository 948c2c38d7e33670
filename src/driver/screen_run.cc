#include "driver/screen_run.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "driver/command_line.h"
#include "driver/diagnostic.h"
#include "driver/exit_codes.h"
#include "driver/program.h"
#include "platform/dos/console.h"
#include "platform/env.h"
#include "platform/dos/log_display.h"
#include "platform/dos/terminal_display.h"
#include "platform/run_end.h"
#include "platform/stop_signal.h"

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
  const bool failed = run.exit_code != kExitSuccess;
  if (failed && failure != nullptr) lines.push_back(*failure);
  // A failure once the new listings stand says so; a broken console's
  // report went to standard error already.
  const bool placed = failed && PastPointOfNoReturn();
  const bool placed_alone = placed && failure == nullptr && !console.DisplayBroken();
  // The screen's own words lead a newcomer to name the file itself.
  const bool usage = CallsForUsage(command_tail);
  if (!lines.empty() || placed_alone || usage) {
    const bool own_row = terminal && errors_share_screen && console.ScreenColumn() != 1;
    run.diagnostic.assign(own_row ? 1 : 0, '\n');
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    run.diagnostic.append(DiagnosticLine(lines[i]));
    if (placed && failure != nullptr && i + 1 == lines.size()) {
      run.diagnostic.append(kNewListingsInPlace);
    }
    run.diagnostic.push_back('\n');
  }
  if (placed_alone) run.diagnostic.append("kelbry: run ended after the new listings were put in place\n");
  if (usage) {
    run.diagnostic.append(
        "kelbry: usage: kelbry DIR, where DIR is the directory that holds STATUS.DAT\n");
  }
  return run;
}

}  // namespace kelbry
