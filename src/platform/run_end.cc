/*
 * Reports a failed operation on the console, repeats the report on standard error when the display
 * is broken, then leaves by the exception EndRun throws.
 */
#include "platform/run_end.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <string>

#include "platform/stop_signal.h"

namespace kelbry {

void RunTimeError(Console& console, int code, std::string_view where) {
  if (console.CursorColumn() != 1) console.WriteLine("");
  std::string report = "Runtime error " + std::to_string(code) + " at ";
  report += where;
  report += ".";
  console.WriteLine(report);
  if (console.DisplayBroken()) {
    // The console reaches nobody; standard error may.
    if (PastPointOfNoReturn()) report += std::string(kNewListingsInPlace);
    // WriteLine ended the console's line itself; the raw write below has to bring its own line
    // end.
    report += "\n";
#ifdef _WIN32
    [[maybe_unused]] int ignored = _write(2, report.data(), static_cast<unsigned>(report.size()));
#else
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, report.data(), report.size());
#endif
  }
  EndRun(code);
}

}  // namespace kelbry
