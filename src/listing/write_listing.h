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
#include "platform/dos/text_file.h"

namespace kelbry {

// The 62-character texts of a user's listing lines, into `line`, which
// keeps its memory from user to user; the second is empty unless the
// city/state is listed.
void BuildUserLine1(const NewUserEntry& entry, std::string& line);
void BuildUserLine2(const NewUserEntry& entry, bool include_city_state, std::string& line);

// The entry of a stored scratch line: its fields as SplitScratchLine finds
// them, each cut to its maximum, name and city unescaped straight into the
// entry.
NewUserEntry EntryOfScratchLine(std::string_view stored);

// One day's pass over the open scratch file, from where it stands to its
// end: every line dated `day` is parsed into `list`, in name order with
// `sort_name`, else in number order. Returns how many there were; a failed
// read is a run-time error.
int CollectDay(Console& console, TextFile& scratch, std::string_view day, bool sort_name,
               DayList& list);

// Writes OutputDir + OutputName + ".MSG" and ".CLR", shows each day on the
// console, and deletes the scratch file. Each listing is written as a new
// file and both take the places of the old ones only once complete, so an
// early end leaves the old listings as they were. A file that cannot be
// opened or created is reported and ends the run; any other failure is a
// run-time error.
void WriteListing(Env& env, const StatusRecord& status, const ListConfig& config);

}  // namespace kelbry

#endif  // KELBRY_LISTING_WRITE_LISTING_H_
