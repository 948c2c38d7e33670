// Code page 437 glyphs in UTF-8. Every byte has a visible glyph, the
// control range included (0x1B is an arrow, not an escape), so text shown
// through this table can never drive a terminal.
#ifndef KELBRY_PLATFORM_DOS_CP437_H_
#define KELBRY_PLATFORM_DOS_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kelbry {

// Whether the byte's UTF-8 glyph is the byte itself: printable ASCII.
constexpr bool IsOwnGlyph(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }
// The UTF-8 glyph of one CP437 byte (0x00 shows as a blank).
std::string_view Cp437Glyph(std::uint8_t byte);
// The Unicode code point of one CP437 byte, all in the Basic Multilingual
// Plane (0x00 gives a blank).
char32_t Cp437CodePoint(std::uint8_t byte);
// A whole CP437 text as UTF-8 glyphs.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_DOS_CP437_H_
