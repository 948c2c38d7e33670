// The end of a run before its last phase: EndRun throws RunEnded, which the
// entry point catches to show the console one last time and exit.
#ifndef KELBRY_PLATFORM_RUN_ENDED_H_
#define KELBRY_PLATFORM_RUN_ENDED_H_

namespace kelbry {

struct RunEnded {
  int exit_code;
};

// Ends the run with `exit_code`; whatever is on the console stays.
[[noreturn]] void EndRun(int exit_code);

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_RUN_ENDED_H_
