// How a run ends before its last phase. Ending throws RunEnded, which the
// entry point catches to show the console one last time and exit.
#ifndef KELBRY_PLATFORM_RUN_END_H_
#define KELBRY_PLATFORM_RUN_END_H_

#include <string_view>

#include "platform/console.h"

namespace kelbry {

struct RunEnded {
  int exit_code;
};

// Ends the run with `exit_code`; whatever is on the console stays.
[[noreturn]] void EndRun(int exit_code);

// A failing operation with no message of its own: "Runtime error N at L."
// on a line of its own, then the end of the run with exit code N. `where`
// names the routine.
[[noreturn]] void RunTimeError(Console& console, int code, std::string_view where);

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_RUN_END_H_
