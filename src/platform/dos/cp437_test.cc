/*
 * Checks the CP437 glyph table from outside. A sample of bytes is compared with expected glyphs,
 * then all 256 are decoded from UTF-8 to show that each gives one code point outside the control
 * ranges, and last whole strings are converted. DecodeOne is strict, so a malformed glyph fails
 * here instead of passing as mere bytes.
 */
#include "platform/dos/cp437.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace kelbry {
namespace {

// Decodes `text` as exactly one well-formed UTF-8 code point.
std::optional<char32_t> DecodeOne(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t size = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    size = 1;
    cp = lead;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    size = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    size = 3;
    cp = lead & 0x0Fu;
  } else {
    // Bytes 0x80 to 0xC1 cannot start a well-formed sequence, and four-byte leads encode code
    // points beyond the Basic Multilingual Plane, where no glyph of the table belongs.
    return std::nullopt;
  }
  if (text.size() != size) return std::nullopt;
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3Fu);
  }
  // Overlong forms and surrogates fit the bit pattern but are not UTF-8. A good glyph: E2 86 90
  // gives 2, then 0x86, then 0x2190.
  if (size == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) {
    return std::nullopt;
  }
  return cp;
}

TEST(Cp437Test, KnownGlyphs) {
  struct Case {
    std::uint8_t byte;
    std::string_view glyph;
  };
  const Case cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x0A, "◙"}, {0x0D, "♪"},
      {0x10, "►"}, {0x1A, "→"}, {0x1B, "←"}, {0x20, " "}, {0x41, "A"},
      {0x5C, "\\"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9B, "¢"},
      {0xB3, "│"}, {0xBA, "║"}, {0xC4, "─"}, {0xC9, "╔"}, {0xCD, "═"},
      {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int{c.byte};
  }
  EXPECT_EQ(Cp437Glyph(0x1B), "\xE2\x86\x90");
}

TEST(Cp437Test, EveryByteIsOneVisibleDistinctGlyph) {
  std::map<char32_t, int> byte_of;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = Cp437Glyph(static_cast<std::uint8_t>(byte));
    const std::optional<char32_t> cp = DecodeOne(glyph);
    ASSERT_TRUE(cp.has_value()) << byte;
    // No C0 or C1 control and no DEL: nothing a terminal would obey.
    EXPECT_GE(*cp, 0x20u) << byte;
    EXPECT_FALSE(*cp >= 0x7F && *cp < 0xA0) << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(*cp, static_cast<char32_t>(byte));
    }
    // Bytes come in rising order and emplace keeps the first, so 0x20 meets the entry 0x00 left.
    const auto [it, fresh] = byte_of.emplace(*cp, byte);
    // Only NUL and the blank share a glyph.
    if (!fresh) {
      EXPECT_EQ(it->second, 0x00) << byte;
      EXPECT_EQ(byte, 0x20);
    }
  }
  EXPECT_EQ(byte_of.size(), 255u);
}

TEST(Cp437Test, ConvertsWholeTexts) {
  struct Case {
    std::string cp437;
    std::string utf8;
  };
  // The explicit length 8 carries the text past its NUL, and the split literal keeps the 5 out of
  // the hex escape.
  const Case cases[] = {
      {"", ""},
      {"Done!", "Done!"},
      {"\xC9\xCD\xBB", "╔═╗"},
      {std::string("a\0b\x1b[2J\a", 8), "a b←[2J•"},
      {"caf\x82 \x9C""5", "café £5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8);
}

}  // namespace
}  // namespace kelbry
