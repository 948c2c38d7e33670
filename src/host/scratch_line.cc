#include "host/scratch_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "text/text.h"

namespace kelbry {

namespace {

constexpr bool NeedsEscape(char c) {
  return c == '\r' || c == '\n' || c == '\x1a' || c == kFieldSeparator || c == kScratchEscape;
}

// By byte: whether it is escaped. A look-up costs less than five tests for
// each character of every listed user's name and city.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (std::size_t byte = 0; byte < escaped.size(); ++byte) {
    escaped[byte] = NeedsEscape(static_cast<char>(byte));
  }
  return escaped;
}();

// Appends up to `budget` characters at `out`, escaping those of a field.
// Returns the new end.
char* Append(char* out, std::string_view text, bool field, std::size_t& budget) {
  text = text.substr(0, budget);
  budget -= text.size();
  if (!field) return std::copy(text.begin(), text.end(), out);
  for (char c : text) {
    if (kEscaped[static_cast<unsigned char>(c)]) [[unlikely]] {
      *out++ = kScratchEscape;
      c = static_cast<char>(c ^ 0x40);
    }
    *out++ = c;
  }
  return out;
}

// Where `byte` first occurs in `text`, or its size. Fields are short, so
// eight bytes at a time in a word beat a library search and its call.
std::size_t FindByte(std::string_view text, char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const std::uint64_t pattern = kOnes * static_cast<unsigned char>(byte);
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    word ^= pattern;
    // A zero byte of `word` is one equal to `byte`.
    if (((word - kOnes) & ~word & kHighs) != 0) break;
  }
  while (at < text.size() && text[at] != byte) ++at;
  return at;
}

// The next field of a line, and what is left after it.
std::string_view TakeField(std::string_view& rest) {
  const std::size_t separator = FindByte(rest, kFieldSeparator);
  if (separator == rest.size()) return {};
  const std::string_view field = rest.substr(0, separator);
  rest.remove_prefix(separator + 1);
  return field;
}

}  // namespace

std::string_view BuildScratchLine(ScratchLineBuffer& buffer, std::string_view date,
                                  std::string_view name, std::int16_t number, std::uint16_t baud,
                                  std::string_view city_state) {
  // The separator, both numbers and the separators around them.
  std::array<char, 16> numbers;
  std::size_t size = 0;
  const auto add_number = [&](int value) {
    numbers[size++] = kFieldSeparator;
    size = static_cast<std::size_t>(
        std::to_chars(numbers.data() + size, numbers.data() + numbers.size(), value).ptr -
        numbers.data());
  };
  add_number(number);
  add_number(baud);
  numbers[size++] = kFieldSeparator;

  // 255 characters before escaping, each escape two bytes: the buffer's size.
  std::size_t budget = kMaxText;
  char* out = buffer.data();
  out = Append(out, date, false, budget);
  out = Append(out, std::string_view(&kFieldSeparator, 1), false, budget);
  out = Append(out, name, true, budget);
  out = Append(out, std::string_view(numbers.data(), size), false, budget);
  out = Append(out, city_state, true, budget);
  return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
}

StoredFields SplitScratchLine(std::string_view stored) {
  std::string_view rest = stored.size() > 9 ? stored.substr(9) : std::string_view();
  // Split first: a separator stored inside a field is escaped.
  StoredFields fields;
  fields.Name = TakeField(rest);
  fields.Number = TakeField(rest);
  fields.Baud = TakeField(rest);
  fields.CityState = rest;
  return fields;
}

std::size_t UnescapeScratchField(std::string_view stored, char* out, std::size_t max) {
  // Most fields hold no escape: they go over as they are.
  const std::size_t plain = FindByte(stored.substr(0, max), kScratchEscape);
  if (plain == std::min(stored.size(), max)) {
    std::copy_n(stored.data(), plain, out);
    return plain;
  }
  std::size_t size = 0;
  for (std::size_t at = 0; at < stored.size() && size < max; ++at) {
    char c = stored[at];
    // A lone escape at the very end stays as it is.
    if (c == kScratchEscape && at + 1 < stored.size()) c = static_cast<char>(stored[++at] ^ 0x40);
    out[size++] = c;
  }
  return size;
}

}  // namespace kelbry
