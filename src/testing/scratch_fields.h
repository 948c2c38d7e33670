// Stored scratch lines as strings: one made from a user record, and one
// read back the plain way, field by field: the reference the listing's own
// reading (EntryOfScratchLine, straight into an entry) is checked against.
#ifndef KELBRY_TESTING_SCRATCH_FIELDS_H_
#define KELBRY_TESTING_SCRATCH_FIELDS_H_

#include <string>
#include <string_view>

#include "host/user_record.h"

namespace kelbry::testing {

// The line the scan stores for `user` on `date`.
std::string StoredScratchLine(std::string_view date, const UserRecord& user);

// The fields of a line as they were written, before any listing cuts them.
struct ScratchFields {
  std::string Name;
  std::string Number;
  std::string Baud;
  std::string CityState;
};

// A stored line or field as it was before it was stored.
std::string UnescapeScratchLine(std::string_view stored);
// The DateText a stored line begins with; empty for a line shorter than 8.
std::string_view ScratchLineDate(std::string_view stored);
// The fields as SplitScratchLine finds them, name and city unescaped.
ScratchFields ParseScratchLine(std::string_view stored);

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_SCRATCH_FIELDS_H_
