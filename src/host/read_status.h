// Reading the host's status record at start-up.
#ifndef KELBRY_HOST_READ_STATUS_H_
#define KELBRY_HOST_READ_STATUS_H_

#include <string_view>

#include "host/share.h"
#include "host/status_record.h"
#include "platform/env.h"

namespace kelbry {

// Another node may hold STATUS.DAT at the moment; the open is tried this
// often before giving up.
inline constexpr int kStatusOpenAttempts = 11;

// Reads `host_dir` + "\STATUS.DAT" with deny-none sharing. Returns only
// with the record filled; on failure it reports on the console and ends
// the run. `typed_dir` is `host_dir` as the user typed it, if known.
void ReadStatus(Env& env, ShareState& share, std::string_view host_dir,
                StatusRecord& status, std::string_view typed_dir = {});

}  // namespace kelbry

#endif  // KELBRY_HOST_READ_STATUS_H_
