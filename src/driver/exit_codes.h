// Exit codes of the ends the program brings about itself. A run-time error
// exits with its error number instead.
#ifndef KELBRY_DRIVER_EXIT_CODES_H_
#define KELBRY_DRIVER_EXIT_CODES_H_

namespace kelbry {

inline constexpr int kExitSuccess = 0;
// The usage screen and every failure reported with a message, so that a
// batch job or cron can tell them from a complete run.
inline constexpr int kExitFailure = 1;

}  // namespace kelbry

#endif  // KELBRY_DRIVER_EXIT_CODES_H_
