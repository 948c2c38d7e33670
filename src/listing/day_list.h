// One day's new users, kept in listing order as they are inserted.
#ifndef KELBRY_LISTING_DAY_LIST_H_
#define KELBRY_LISTING_DAY_LIST_H_

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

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

// An entry whose fields are cut to 36, 5, 5 and 30 characters.
NewUserEntry MakeEntry(std::string_view name, std::string_view number,
                       std::string_view baud, std::string_view city_state);

// A list is built with one of InsertByName or InsertByNumber throughout;
// the first insertion into an empty list picks the order.
class DayList {
 public:
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

  // Iteration in list order.
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  // An entry with its number as the order reads it, read once.
  struct Node : NewUserEntry {
    std::int32_t number_value = 0;
  };
  struct Order {
    bool by_number = false;
    bool operator()(const Node& a, const Node& b) const;
  };
  void UseOrder(bool by_number);

  std::multiset<Node, Order> entries_;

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
