#include "listing/day_list.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "text/text.h"

namespace kelbry {

// Names compare as unsigned bytes, so 0x80 and above sort after ASCII. An
// equal name follows the ones inserted before it; an equal number goes in
// front of them.
bool DayList::Before(const Node& a, const Node& b) const {
  if (by_number_) {
    if (a.number_value != b.number_value) return a.number_value < b.number_value;
    return a.arrival > b.arrival;
  }
  const auto order = a.Name <=> b.Name;
  if (order != 0) return order < 0;
  return a.arrival < b.arrival;
}

void DayList::Append(Node node, bool by_number) {
  if (entries_.empty()) {
    by_number_ = by_number;
    in_order_ = true;
  }
  assert(by_number_ == by_number && "a day list is built with one insert routine");
  node.arrival = static_cast<std::uint32_t>(entries_.size());
  // The scratch file lists users by number, so a day's entries mostly come
  // in order: one comparison with the last settles them.
  if (in_order_ && !entries_.empty() && !Before(entries_.back(), node)) in_order_ = false;
  entries_.push_back(std::move(node));
}

void DayList::PutInOrder() const {
  if (in_order_) return;
  // Every key is distinct (the arrival settles ties), so any sort gives the
  // one order.
  std::sort(entries_.begin(), entries_.end(),
            [this](const Node& a, const Node& b) { return Before(a, b); });
  in_order_ = true;
}

void InsertByName(NewUserEntry entry, DayList& list) {
  list.Append(DayList::Node{std::move(entry)}, false);
}

void InsertByNumber(NewUserEntry entry, DayList& list) {
  DayList::Node node{std::move(entry)};
  node.number_value = TextToLong(node.Number);
  list.Append(std::move(node), true);
}

}  // namespace kelbry
