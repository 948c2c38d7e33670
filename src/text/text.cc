/*
 * Cuts, cases, trims, pads and scans byte strings. A text that could run past kMaxText is cut to
 * it, mostly by way of CutText, and the functions share no state. TextToLong drives the number
 * scanning: it takes short runs of plain digits itself and hands the rest to ScanNumber, whose
 * failure position tells it where to cut the text before a second scan. TextToInt narrows its
 * result.
 */
#include "text/text.h"

#include <algorithm>
#include <optional>

namespace kelbry {
namespace {

// Where char is signed, a byte from 0x80 up would be negative and compare below 'A' and below 64.
constexpr unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }

std::optional<std::uint32_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  return std::nullopt;
}

struct Scan {
  std::size_t fail_position = 0;  // 1-based; 0 when the scan succeeded
  std::int32_t value = 0;
};

Scan ScanNumber(std::string_view s) {
  std::size_t i = 0;
  // i counts from 0 and the position from 1; at the end of the text it is the size plus 1, so " "
  // fails at 2.
  const auto fail = [&] { return Scan{i + 1, 0}; };
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  if (i == s.size()) return fail();  // no digit at all
  std::uint32_t magnitude = 0;
  for (; i < s.size(); ++i) {
    if (hex) {
      const auto digit = HexDigit(s[i]);
      // A set bit among the top four would be shifted out: $10000000 takes no further digit.
      if (!digit || (magnitude >> 28) != 0) return fail();
      magnitude = (magnitude << 4) | *digit;
    } else {
      if (s[i] < '0' || s[i] > '9') return fail();
      const auto digit = static_cast<std::uint32_t>(s[i] - '0');
      // Tests magnitude * 10 + digit against 2147483647 without computing it: at 214748364 a 7
      // still passes, while an 8 lowers the bound to 214748363 and fails.
      if (magnitude > (2147483647u - digit) / 10) return fail();
      magnitude = magnitude * 10 + digit;
    }
  }
  // Unsigned negation, so that -$80000000 wraps instead of overflowing.
  if (negative) magnitude = 0u - magnitude;
  return Scan{0, static_cast<std::int32_t>(magnitude)};
}

}  // namespace

std::string CutText(std::string_view s, std::size_t max) {
  return std::string(s.substr(0, max));
}

std::string ProperCase(std::string_view s) {
  std::string out(std::min(s.size(), kMaxText), '\0');
  ProperCaseInto(out.data(), s);
  return out;
}

char* ProperCaseInto(char* out, std::string_view s) {
  s = s.substr(0, kMaxText);
  // Whether a byte lowers depends only on it and the byte before it (a
  // word begins after any byte of 64 or below), so the loop carries
  // nothing from one byte to the next and takes no branch on the text.
  unsigned char before = ' ';
  for (char c : s) {
    const unsigned char byte = Byte(c);
    const bool lower = IsUpper(byte) && before > 64;
    *out++ = static_cast<char>(byte + (lower ? 32 : 0));
    before = byte;
  }
  return out;
}

std::string UpperText(std::string_view s) {
  std::string out = CutText(s);
  for (char& c : out) {
    if (IsLower(Byte(c))) c = static_cast<char>(c - 32);
  }
  return out;
}

std::string TrimLeft(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  // The cut comes after the trim, so leading spaces take nothing from the 255.
  return first == std::string_view::npos ? std::string()
                                         : CutText(s.substr(first));
}

std::string TrimRight(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string()
                                        : CutText(s.substr(0, last + 1));
}

std::int32_t TextToLong(std::string_view s) {
  // Plain digits that cannot overflow, the user numbers a day list orders
  // by at every comparison, need none of the scan's rules.
  if (!s.empty() && s.size() <= 9) {
    std::uint32_t value = 0;
    bool digits = true;
    for (char c : s) {
      // A byte below '0' wraps to a huge unsigned number, so the one test for 9 or less turns it
      // away too.
      const auto digit = static_cast<std::uint32_t>(Byte(c)) - '0';
      digits = digits && digit <= 9;
      value = value * 10 + digit;
    }
    if (digits) return static_cast<std::int32_t>(value);
  }
  Scan scan = ScanNumber(s);
  if (scan.fail_position != 0) {
    // Keeps the bytes before the failing one: "12abc" fails at 3 and leaves "12". The second scan
    // may fail again, as for "-", and then its value is 0.
    s = s.substr(0, scan.fail_position - 1);
    scan = ScanNumber(s);
  }
  return s.empty() ? -1 : scan.value;
}

std::int16_t TextToInt(std::string_view s) {
  const auto low_bits =
      static_cast<std::uint16_t>(static_cast<std::uint32_t>(TextToLong(s)));
  return static_cast<std::int16_t>(low_bits);
}

std::string IntToText(std::int32_t value) { return std::to_string(value); }

std::string PadText(std::string_view s, std::int16_t width, bool left) {
  const std::size_t target = std::min<std::size_t>(
      static_cast<std::size_t>(std::max<std::int16_t>(width, 0)), kMaxText);
  std::string out = CutText(s);
  if (out.size() < target) {
    out.insert(left ? 0 : out.size(), target - out.size(), ' ');
  }
  return out;
}

std::string CenterText(std::uint8_t width, std::string_view s) {
  if (s.size() >= width) return CutText(s, width);
  // Width 10 and "abc" leave 7 to spare: 3 go left, 4 right.
  const std::size_t spare = width - s.size();
  std::string out(spare / 2, ' ');
  out += s;
  out.append(spare - spare / 2, ' ');
  return out;
}

std::string CountNoun(std::int32_t count, std::string_view noun) {
  std::string out = IntToText(count) + ' ' + std::string(noun);
  if (count != 1) out += 's';
  return CutText(out);
}

}  // namespace kelbry
