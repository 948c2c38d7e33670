#include "listing/day_list.h"

#include <cassert>
#include <utility>

#include "text/text.h"

namespace kelbry {

NewUserEntry MakeEntry(std::string_view name, std::string_view number,
                       std::string_view baud, std::string_view city_state) {
  return NewUserEntry{CutText(name, kMaxEntryName),
                      CutText(number, kMaxEntryNumber),
                      CutText(baud, kMaxEntryBaud),
                      CutText(city_state, kMaxEntryCityState)};
}

// std::string compares through char_traits<char>, which orders bytes as
// unsigned char, so 0x80 and above sort after ASCII.
bool DayList::Order::operator()(const NewUserEntry& a,
                                const NewUserEntry& b) const {
  if (by_number) return TextToLong(a.Number) < TextToLong(b.Number);
  return a.Name < b.Name;
}

void DayList::UseOrder(bool by_number) {
  if (entries_.empty()) {
    if (entries_.key_comp().by_number != by_number) {
      entries_ = std::multiset<NewUserEntry, Order>(Order{by_number});
    }
    return;
  }
  assert(entries_.key_comp().by_number == by_number &&
         "a day list is built with one insert routine");
}

void InsertByName(NewUserEntry entry, DayList& list) {
  list.UseOrder(false);
  // A multiset inserts at the upper end of the equal range.
  list.entries_.insert(std::move(entry));
}

void InsertByNumber(NewUserEntry entry, DayList& list) {
  list.UseOrder(true);
  auto& entries = list.entries_;
  // The scratch file lists users by number, so a day's entries come in
  // ascending order: one comparison with the last settles most of them.
  if (!entries.empty() && entries.key_comp()(*entries.rbegin(), entry)) {
    entries.emplace_hint(entries.end(), std::move(entry));
    return;
  }
  // A hint is honoured when the entry fits just before it, so an equal key
  // lands in front of the first equal one.
  entries.emplace_hint(entries.lower_bound(entry), std::move(entry));
}

}  // namespace kelbry
