// The run as both programs make it: the console shown on standard output,
// drawn as a terminal screen or written as a log, and the lines a run
// leaves for standard error.
#ifndef KELBRY_DRIVER_SCREEN_RUN_H_
#define KELBRY_DRIVER_SCREEN_RUN_H_

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"

namespace kelbry {

struct ScreenRun {
  int exit_code = 0;
  // For standard error, each line with its line end: the run's notes, then
  // the file a failed run ended on; empty after a run that went as it
  // should. It starts on a line of its own when standard error shares the
  // screen and the run left the cursor mid-row.
  std::string diagnostic;
};

// Standard output is flushed before it returns, a drawn screen ended.
ScreenRun RunOnStandardOutput(FileSystem& files, Clock& clock, std::string_view command_tail,
                              bool draw_terminal, bool errors_share_screen);

}  // namespace kelbry

#endif  // KELBRY_DRIVER_SCREEN_RUN_H_
