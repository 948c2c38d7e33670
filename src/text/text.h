// Text and number routines shared by every part of the program.
//
// A text is a string of at most 255 CP437 bytes; a result that would grow
// past that is cut to 255. A space is the byte 0x20 only.
#ifndef KELBRY_TEXT_TEXT_H_
#define KELBRY_TEXT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelbry {

inline constexpr std::size_t kMaxText = 255;

// The first `max` characters of `s`.
std::string CutText(std::string_view s, std::size_t max = kMaxText);

// Lower-cases every upper-case letter that does not begin a word; a word
// begins after any byte of code 64 or below.
std::string ProperCase(std::string_view s);
// The same written at `out`, which has room for it; returns its end: for
// texts built once per listed user.
char* ProperCaseInto(char* out, std::string_view s);
// a-z to A-Z; every other byte unchanged.
std::string UpperText(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Lenient number scans: the number at the start of the text counts, the
// rest is ignored; a text with no number at its start gives -1.
// TextToInt keeps the low 16 bits of the 32-bit value.
std::int32_t TextToLong(std::string_view s);
std::int16_t TextToInt(std::string_view s);
std::string IntToText(std::int32_t value);

// Pads with spaces to `width` (on the left when `left`); never cuts.
std::string PadText(std::string_view s, std::int16_t width, bool left);
// Exactly `width` characters: the odd space goes to the right. A longer
// text is cut to `width`, so a frame around it stays closed.
std::string CenterText(std::uint8_t width, std::string_view s);
// "1 Day", "0 Days", "7 New Users".
std::string CountNoun(std::int32_t count, std::string_view noun);

}  // namespace kelbry

#endif  // KELBRY_TEXT_TEXT_H_
