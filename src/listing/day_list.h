// One day's new users, kept in listing order as they are inserted.
#ifndef KELBRY_LISTING_DAY_LIST_H_
#define KELBRY_LISTING_DAY_LIST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/short_text.h"

namespace kelbry {

inline constexpr std::size_t kMaxEntryName = 36;
inline constexpr std::size_t kMaxEntryNumber = 5;
inline constexpr std::size_t kMaxEntryBaud = 5;
inline constexpr std::size_t kMaxEntryCityState = 30;

// One listed user; each field keeps its first 36, 5, 5 or 30 characters.
struct NewUserEntry {
  ShortText<kMaxEntryName> Name;  // as the host stores it; case changes only on output
  ShortText<kMaxEntryNumber> Number;  // record number in decimal
  ShortText<kMaxEntryBaud> Baud;
  ShortText<kMaxEntryCityState> CityState;
};

// A list is built with one of InsertByName or InsertByNumber throughout;
// the first insertion into an empty list picks the order. Entries are kept
// in one array whose memory stays from day to day; a list that arrives out
// of order is put in order when it is first looked at.
class DayList {
 public:
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  void Clear() {
    entries_.clear();
    in_order_ = true;
  }

  // Iteration in list order.
  auto begin() const {
    PutInOrder();
    return entries_.cbegin();
  }
  auto end() const {
    PutInOrder();
    return entries_.cend();
  }

 private:
  // An entry with its number as the order reads it, read once, and its
  // place among the insertions, which settles equal keys.
  struct Node : NewUserEntry {
    std::int32_t number_value = 0;
    std::uint32_t arrival = 0;
  };
  bool Before(const Node& a, const Node& b) const;
  void Append(Node node, bool by_number);
  void PutInOrder() const;

  mutable std::vector<Node> entries_;
  mutable bool in_order_ = true;
  bool by_number_ = false;

  friend void InsertByName(NewUserEntry entry, DayList& list);
  friend void InsertByNumber(NewUserEntry entry, DayList& list);
};

// Ascending by Name, bytes compared unsigned; an equal name goes after the
// ones already there.
void InsertByName(NewUserEntry entry, DayList& list);
// Ascending by TextToLong of Number; an equal number goes in front of the
// first one already there.
void InsertByNumber(NewUserEntry entry, DayList& list);

}  // namespace kelbry

#endif  // KELBRY_LISTING_DAY_LIST_H_
