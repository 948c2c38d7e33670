// How a run ends on a failing operation that has no message of its own.
#ifndef KELBRY_PLATFORM_RUN_END_H_
#define KELBRY_PLATFORM_RUN_END_H_

#include <string_view>

#include "platform/dos/console.h"
#include "platform/run_ended.h"

namespace kelbry {

// What a failure's line on standard error adds once the new listings are
// in place (PastPointOfNoReturn).
inline constexpr std::string_view kNewListingsInPlace = "; new listings in place";

// A failing operation with no message of its own: "Runtime error N at L."
// on a line of its own, then the end of the run with exit code N. `where`
// names the routine.
[[noreturn]] void RunTimeError(Console& console, int code, std::string_view where);

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_RUN_END_H_
