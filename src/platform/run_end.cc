#include "platform/run_end.h"

#include <unistd.h>

#include <string>

namespace kelbry {

void RunTimeError(Console& console, int code, std::string_view where) {
  if (console.CursorColumn() != 1) console.WriteLine("");
  std::string report = "Runtime error " + std::to_string(code) + " at ";
  report += where;
  report += ".";
  console.WriteLine(report);
  if (console.DisplayBroken()) {
    // The console reaches nobody; standard error may.
    report += "\n";
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, report.data(), report.size());
  }
  EndRun(code);
}

}  // namespace kelbry
