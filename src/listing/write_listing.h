// The two listings, day by day from yesterday backwards, from the scratch
// file the user scan wrote.
#ifndef KELBRY_LISTING_WRITE_LISTING_H_
#define KELBRY_LISTING_WRITE_LISTING_H_

#include <string>
#include <string_view>

#include "config/list_config.h"
#include "host/status_record.h"
#include "listing/day_list.h"
#include "platform/env.h"

namespace kelbry {

// The 62-character texts of a user's listing lines; the second is empty
// unless the city/state is listed.
std::string UserLine1(const NewUserEntry& entry);
std::string UserLine2(const NewUserEntry& entry, bool include_city_state);
// The same into `line`, which keeps its memory from user to user.
void BuildUserLine1(const NewUserEntry& entry, std::string& line);
void BuildUserLine2(const NewUserEntry& entry, bool include_city_state, std::string& line);

// Writes OutputDir + OutputName + ".MSG" and ".CLR", shows each day on the
// console, and deletes the scratch file. A file that cannot be opened or
// created is reported and ends the run; any other failure is a run-time
// error.
void WriteListing(Env& env, const StatusRecord& status, const ListConfig& config);

}  // namespace kelbry

#endif  // KELBRY_LISTING_WRITE_LISTING_H_
