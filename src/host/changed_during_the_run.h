// The one wording for a file that changed under the run, wherever the
// rules see it.
#ifndef KELBRY_HOST_CHANGED_DURING_THE_RUN_H_
#define KELBRY_HOST_CHANGED_DURING_THE_RUN_H_

#include <string_view>

namespace kelbry {

inline constexpr std::string_view kChangedDuringTheRun = "changed during the run";

}  // namespace kelbry

#endif  // KELBRY_HOST_CHANGED_DURING_THE_RUN_H_
