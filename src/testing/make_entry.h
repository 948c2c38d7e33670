// A listed user from four texts, as tests write one; the listing itself
// fills its entries from the scratch file (EntryOfScratchLine).
#ifndef KELBRY_TESTING_MAKE_ENTRY_H_
#define KELBRY_TESTING_MAKE_ENTRY_H_

#include <string_view>

#include "listing/day_list.h"

namespace kelbry::testing {

// Each field cut to 36, 5, 5 and 30 characters.
inline NewUserEntry MakeEntry(std::string_view name, std::string_view number,
                              std::string_view baud, std::string_view city_state) {
  return NewUserEntry{name, number, baud, city_state};
}

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_MAKE_ENTRY_H_
