#include "listing/day_list.h"

#include <cassert>
#include <utility>

#include "text/text.h"

namespace kelbry {

NewUserEntry MakeEntry(std::string_view name, std::string_view number,
                       std::string_view baud, std::string_view city_state) {
  return NewUserEntry{name, number, baud, city_state};
}

// std::string compares through char_traits<char>, which orders bytes as
// unsigned char, so 0x80 and above sort after ASCII.
bool DayList::Order::operator()(const Node& a, const Node& b) const {
  if (by_number) return a.number_value < b.number_value;
  return a.Name < b.Name;
}

void DayList::UseOrder(bool by_number) {
  if (entries_.empty()) {
    if (entries_.key_comp().by_number != by_number) {
      entries_ = std::multiset<Node, Order>(Order{by_number});
    }
    return;
  }
  assert(entries_.key_comp().by_number == by_number &&
         "a day list is built with one insert routine");
}

void InsertByName(NewUserEntry entry, DayList& list) {
  list.UseOrder(false);
  // A multiset inserts at the upper end of the equal range.
  list.entries_.insert(DayList::Node{std::move(entry)});
}

void InsertByNumber(NewUserEntry entry, DayList& list) {
  list.UseOrder(true);
  auto& entries = list.entries_;
  DayList::Node node{std::move(entry)};
  node.number_value = TextToLong(node.Number);
  // The scratch file lists users by number, so a day's entries come in
  // ascending order: one comparison with the last settles most of them.
  if (!entries.empty() && entries.key_comp()(*entries.rbegin(), node)) {
    entries.emplace_hint(entries.end(), std::move(node));
    return;
  }
  // A hint is honoured when the entry fits just before it, so an equal key
  // lands in front of the first equal one.
  entries.emplace_hint(entries.lower_bound(node), std::move(node));
}

}  // namespace kelbry
