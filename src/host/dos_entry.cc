/*
 * Compares file names by folding each character to one unit and matching the units. Bytes go
 * straight to the capital table; UTF-8 text is first decoded and mapped back to its code page 437
 * byte, so both spellings share the one table. Characters outside the code page skip folding.
 */
#include "host/dos_entry.h"

#include <array>
#include <cstdint>

#include "platform/dos/cp437.h"

namespace kelbry {
namespace {

// The capitals of the letters 0x80 to 0xA5; the rest of the code page
// stays as it is.
constexpr std::uint8_t kUpperFrom80[] = {
    0x80, 0x9A, 'E',  'A',  0x8E, 'A',  0x8F, 0x80, 'E',  'E',  'E',  'I',  'I',  'I',
    0x8E, 0x8F, 0x90, 0x92, 0x92, 'O',  0x99, 'O',  'U',  'U',  'Y',  0x99, 0x9A, 0x9B,
    0x9C, 0x9D, 0x9E, 0x9F, 'A',  'I',  'O',  'U',  0xA5, 0xA5,
};
// Lies above every byte value, so a foreign character cannot pass for a byte: U+00C0 becomes
// 0x1C0, not 0xC0.
constexpr char32_t kForeign = 0x100;

// The byte of code page 437 whose glyph is `code`, or kForeign + code.
char32_t Cp437Byte(char32_t code) {
  if (code < 0x80) return code;
  static const auto kBytes = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 0x80> bytes{};
    for (std::size_t b = 0x80; b <= 0xFF; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      bytes[b - 0x80] = {Cp437CodePoint(byte), byte};
    }
    return bytes;
  }();
  for (const auto& [glyph, byte] : kBytes) {
    if (glyph == code) return byte;
  }
  return kForeign + code;
}

// The next character of UTF-8 text, a byte that starts none as itself.
char32_t NextCode(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<std::uint8_t>(text[i++]);
  const std::size_t more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (lead < 0x80 || more == 0 || i + more > text.size()) return lead < 0x80 ? lead : kForeign + lead;
  // The mask keeps the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29
  // gives 0xE9.
  char32_t code = lead & (0x3F >> more);
  for (std::size_t k = 0; k < more; ++k) code = (code << 6) | (static_cast<std::uint8_t>(text[i++]) & 0x3F);
  return code;
}

char32_t Folded(char32_t unit) {
  // The cast to an unsigned byte keeps a negative char from widening into a huge unit.
  return unit < kForeign ? static_cast<std::uint8_t>(DosUpper(static_cast<char>(unit))) : unit;
}

}  // namespace

char DosUpper(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 'a' + 'A');
  if (byte >= 0x80 && byte < 0x80 + sizeof kUpperFrom80) {
    return static_cast<char>(kUpperFrom80[byte - 0x80]);
  }
  return c;
}

std::u32string DosFolded(std::string_view name, NameForm form) {
  std::u32string folded;
  folded.reserve(name.size());
  // No step here: NextCode or name[i++] moves i on, by one to four bytes.
  for (std::size_t i = 0; i < name.size();) {
    const char32_t unit = form == NameForm::kUtf8Glyphs ? Cp437Byte(NextCode(name, i))
                                                        : static_cast<std::uint8_t>(name[i++]);
    folded.push_back(Folded(unit));
  }
  return folded;
}

bool SameDosName(std::string_view a, std::string_view b, NameForm form) {
  if (form == NameForm::kDosBytes) {
    // Unequal sizes settle it only for bytes; in UTF-8 the five bytes of "caf\xC3\xA9" match the
    // four of "CAFE".
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (DosUpper(a[i]) != DosUpper(b[i])) return false;
    }
    return true;
  }
  return DosFolded(a, form) == DosFolded(b, form);
}

}  // namespace kelbry
