// The scratch file DELETE.ME, written by the user scan and read back by
// the listing step: one line per listed user, the DateText of the day in
// characters 1-8, then each field preceded by the separator 0x10: name,
// number, speed, city/state. A line holds at most 255 characters; whatever
// would follow is dropped.
//
// Names and cities are the host's bytes, and a few of them would break
// the line apart when it is read back (CR and LF end a line, 0x1A the
// text, 0x10 a field). In a field, those bytes and the escape byte 0x1B itself are
// stored as 0x1B followed by the byte XOR 0x40; every other line is stored
// exactly as it is.
#ifndef KELBRY_HOST_SCRATCH_LINE_H_
#define KELBRY_HOST_SCRATCH_LINE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelbry {

inline constexpr char kScratchFileName[] = "DELETE.ME";
inline constexpr char kFieldSeparator = '\x10';
inline constexpr char kScratchEscape = '\x1b';
// A stored line with every character escaped.
inline constexpr std::size_t kMaxStoredScratchLine = 2 * 255;

// Room for any stored line.
using ScratchLineBuffer = std::array<char, kMaxStoredScratchLine>;
// The stored line of a user: the 255-character line, escaped, into
// `buffer`, which the result views: the scan builds one for every listed
// user, and nothing is allocated.
std::string_view BuildScratchLine(ScratchLineBuffer& buffer, std::string_view date,
                                  std::string_view name, std::int16_t number, std::uint16_t baud,
                                  std::string_view city_state);
// The fields of a stored line, as views into it, name and city as stored:
// the date and its separator are dropped (the separator unexamined), then
// each field runs to the next separator. A missing separator leaves its
// field empty and the rest untouched for the next field.
struct StoredFields {
  std::string_view Name;
  std::string_view Number;
  std::string_view Baud;
  std::string_view CityState;
};
StoredFields SplitScratchLine(std::string_view stored);
// The first `max` characters of a stored field as they were, unescaped
// into `out`; returns how many.
std::size_t UnescapeScratchField(std::string_view stored, char* out, std::size_t max);

}  // namespace kelbry

#endif  // KELBRY_HOST_SCRATCH_LINE_H_
