// The scan of the host's USER.LST into the scratch file.
#ifndef KELBRY_HOST_SCAN_USERS_H_
#define KELBRY_HOST_SCAN_USERS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/list_config.h"
#include "host/share.h"
#include "host/status_record.h"
#include "platform/env.h"
#include "platform/dos/text_file.h"

namespace kelbry {

// The days searched: yesterday back to `log_days` days before `today`,
// by matching DateText. Answers which day (1 = yesterday) a packed first-
// call date falls on, or 0 for none; each date word is unpacked once.
class DayWindow {
 public:
  DayWindow(std::string_view today, int log_days);
  // Inline: the scan asks for every live record.
  int DayOf(std::uint16_t packed_date) {
    const std::uint16_t known = known_.get()[packed_date];
    return known != 0 ? known - 1 : Learn(packed_date);
  }
  const std::string& Date(int day) const { return dates_[static_cast<std::size_t>(day)]; }

 private:
  int Learn(std::uint16_t packed_date);
  struct Free {
    void operator()(std::uint16_t* table) const;
  };

  std::vector<std::string> dates_;  // [0] is today
  // By date word: the day plus 1, or 0 while not yet known. Zeroed by the
  // system page by page as the words in use touch it.
  std::unique_ptr<std::uint16_t, Free> known_;
};

// Examines the whole records that `block` holds, in file order: raises
// `count` and shows the progress frame for each, and writes the scratch
// line of every live user whose first call lies in `window`. A failed
// write ends the run with a run-time error.
void ScanBlock(Console& console, std::string_view block, std::uint16_t& count,
               DayWindow& window, TextFile& scratch);

// Writes one scratch line for every live user whose first call lies in
// the window. Failures are reported on the console and end the run; each
// place tried for USER.LST before the last that failed, and a user file
// passed over for the fallback though it was there, leave a note.
void ScanUsers(Env& env, ShareState& share, const StatusRecord& status,
               const ListConfig& config);
// The same scan into `into`, an output the caller attached, in place of
// the held scratch file; null for the scratch file.
void ScanUsers(Env& env, ShareState& share, const StatusRecord& status,
               const ListConfig& config, TextFile* into);

}  // namespace kelbry

#endif  // KELBRY_HOST_SCAN_USERS_H_
