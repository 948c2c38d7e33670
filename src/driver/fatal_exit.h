// The common end of the failures that a phase reports on the console.
#ifndef KELBRY_DRIVER_FATAL_EXIT_H_
#define KELBRY_DRIVER_FATAL_EXIT_H_

#include <string_view>

#include "platform/dos/console.h"

namespace kelbry {

// Waits 2 s so the message just written can be read, clears the whole
// screen in the current colours and ends the run with kExitFailure.
[[noreturn]] void FatalExit(Console& console);

// Writes `message` as one line after three BEL bytes, which beep.
void WriteFailure(Console& console, std::string_view message);

// WriteFailure, then FatalExit.
[[noreturn]] void FailWith(Console& console, std::string_view message);

}  // namespace kelbry

#endif  // KELBRY_DRIVER_FATAL_EXIT_H_
