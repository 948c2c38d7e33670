/*
 * Reports a failure and ends the run: the message first, then the pause to read it, then the
 * clear.
 */
#include "driver/fatal_exit.h"

#include <string>

#include "driver/exit_codes.h"
#include "platform/run_end.h"

namespace kelbry {

void FatalExit(Console& console) {
  console.Pause(2000);
  // Back to full size before the clear, which would otherwise stop at a smaller window's edges.
  console.SetWindow(1, 1, 80, 25);
  console.ClearWindow();
  EndRun(kExitFailure);
}

void WriteFailure(Console& console, std::string_view message) {
  console.WriteLine("\a\a\a" + std::string(message));
}

void FailWith(Console& console, std::string_view message) {
  WriteFailure(console, message);
  FatalExit(console);
}

}  // namespace kelbry
