#include "config/read_config.h"

#include <cstdint>
#include <string>

#include "config/config_line.h"
#include "driver/banner.h"
#include "driver/diagnostic.h"
#include "driver/fatal_exit.h"
#include "host/shared_text.h"
#include "text/dates.h"

namespace kelbry {

void ReadConfig(Env& env, ShareState& share, ListConfig& config) {
  Console& console = env.console;
  // The message area comes first so that a missing file is reported where
  // it can be read, not in the one-row status row.
  console.SetTextColor(15);
  console.SetBackground(0);
  console.SetWindow(1, 8, 80, 24);

  SharedText file(share, env.files);
  file.AssignShared(kConfigFileName);
  if (file.Reset() != 0) FailWith(console, "Unable to access KELBRY.CFG!");
  env.files.MarkHostFile(kConfigFileName);

  config = ListConfig{};
  config.Today = TodayText(env.clock);

  std::uint8_t line_counter = 0;
  std::size_t line_number = 0;  // the progress counter wraps at 256
  console.WriteText("Reading KELBRY.CFG ... ");
  std::string line;
  std::string why;
  for (;;) {
    bool eof = false;
    // Telling the end may already need a read, so its failure is a failed
    // read too (a directory named KELBRY.CFG opens but cannot be read).
    bool failed = file.AtEnd(eof) != 0;
    if (!failed && eof) break;
    if (failed || file.ReadLine(line) != 0) {
      WriteFailure(console, "Unable to read KELBRY.CFG!");
      if (file.Close() != 0) WriteFailure(console, "Unable to close KELBRY.CFG!");
      FatalExit(console);
    }
    ++line_counter;
    ++line_number;
    ShowProgress(console, line_counter);
    std::string complaint = ApplyConfigLine(line, config, why);
    if (!complaint.empty()) {
      // The screen names the setting; cron mails only standard error, and
      // a tab or a stray byte does not show in the file as it is shown.
      env.files.NoteFileFailure(kConfigFileName, "line " + std::to_string(line_number) +
                                                     ", \"" + ShowCp437(line) + "\": " + why);
      FailWith(console, complaint);
    }
  }
  if (file.Close() != 0) FailWith(console, "Unable to close KELBRY.CFG!");
  console.WriteLine("Done!");
}

}  // namespace kelbry
