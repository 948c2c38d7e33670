/*
 * Turns away names that are not plain DOS names, and spells the accepted ones in UTF-16.
 * CheckDosName works from the whole name inward: first every byte, then the drive or
 * double-separator prefix, then stray colons, and last each component, which it hands to
 * IsDeviceName. DosNameToUtf16 checks nothing itself, so the check has to come first.
 */
#include "platform/dos_name.h"

#include <array>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/dos_error.h"

namespace kelbry {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds only `text`; `upper` must already be in upper case or nothing matches.
bool SameUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Upper(text[i]) != upper[i]) return false;
  }
  return true;
}

// CP437 0xFD is the superscript two, which the other system takes for a
// port's digit as it takes ASCII ones.
bool IsPortDigit(char c) { return (c >= '0' && c <= '9') || c == '\xFD'; }

bool IsForbiddenByte(char c) {
  // Unsigned first: where char is signed, bytes from 0x80 up would be negative and count as
  // control bytes.
  const auto byte = static_cast<std::uint8_t>(c);
  if (byte < 0x20) return true;
  switch (c) {
    case '*':
    case '?':
    case '<':
    case '>':
    case '|':
    case '"':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsDeviceName(std::string_view component) {
  // The device is named by what comes before the first dot, blanks before
  // the dot ignored: "NUL .TXT" is the device too.
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  constexpr std::array<std::string_view, 7> kDevices = {"CON",    "PRN",     "AUX",   "NUL",
                                                        "CONIN$", "CONOUT$", "CLOCK$"};
  for (std::string_view device : kDevices) {
    if (SameUpper(base, device)) return true;
  }
  // The length test guards base[3] and keeps longer names out: "com1.log" has the base "com1" and
  // matches, "COM10" does not.
  return base.size() == 4 &&
         (SameUpper(base.substr(0, 3), "COM") || SameUpper(base.substr(0, 3), "LPT")) &&
         IsPortDigit(base[3]);
}

int CheckDosName(std::string_view name) {
  for (char c : name) {
    if (IsForbiddenByte(c)) return dos::kPathNotFound;
  }
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (!IsAsciiLetter(rest[0])) return dos::kPathNotFound;
    // With the prefix gone, "C:NUL" is judged as "NUL", and any colon still left is a stray one.
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    return dos::kPathNotFound;
  }
  if (rest.find(':') != std::string_view::npos) return dos::kPathNotFound;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    // Leading, doubled and trailing separators give empty parts. They must be skipped before
    // back(), which is undefined on an empty view.
    if (part.empty() || part == "." || part == "..") continue;
    if (part.back() == '.' || part.back() == ' ') return dos::kPathNotFound;
    if (IsDeviceName(part)) return dos::kPathNotFound;
  }
  return dos::kOk;
}

std::u16string DosNameToUtf16(std::string_view name) {
  std::u16string wide;
  wide.reserve(name.size());
  for (char c : name) {
    if (c == '/') {
      wide += u'\\';
      continue;
    }
    // One unit per byte, so the result is as long as `name`.
    wide += static_cast<char16_t>(Cp437CodePoint(static_cast<std::uint8_t>(c)));
  }
  return wide;
}

}  // namespace kelbry
