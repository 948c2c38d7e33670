// The scratch file DELETE.ME: one line per listed user, the DateText of
// the day in characters 1-8, then each field preceded by the separator
// 0x10: name, number, speed, city/state. A line holds at most 255
// characters; whatever would follow is dropped.
#ifndef KELBRY_HOST_SCRATCH_LINE_H_
#define KELBRY_HOST_SCRATCH_LINE_H_

#include <string>
#include <string_view>

#include "host/user_record.h"

namespace kelbry {

inline constexpr char kScratchFileName[] = "DELETE.ME";
inline constexpr char kFieldSeparator = '\x10';

std::string BuildScratchLine(std::string_view date, const UserRecord& user);

}  // namespace kelbry

#endif  // KELBRY_HOST_SCRATCH_LINE_H_
