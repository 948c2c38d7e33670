#include "platform/dos/dos_name.h"

#include <array>
#include <cstdint>

#include "platform/dos/cp437.h"
#include "platform/dos/dos_error.h"

namespace kelbry {
namespace {

// CP437 0xFD is the superscript two, which the other system takes for a
// port's digit as it takes ASCII ones.
bool IsPortDigit(char c) { return (c >= '0' && c <= '9') || c == '\xFD'; }

bool IsForbiddenByte(char c) {
  if (IsControlByte(c)) return true;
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

std::vector<std::string_view> DosNameComponents(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsDosSeparator(name[end])) ++end;
    if (end > start) parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool IsDeviceName(std::string_view component) {
  // The device is named by what comes before the first dot, blanks before
  // the dot ignored: "NUL .TXT" is the device too.
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  constexpr std::array<std::string_view, 7> kDevices = {"CON",    "PRN",     "AUX",   "NUL",
                                                        "CONIN$", "CONOUT$", "CLOCK$"};
  for (std::string_view device : kDevices) {
    if (SameIgnoringAsciiCase(base, device)) return true;
  }
  if (base.size() != 4) return false;
  const std::string_view port = base.substr(0, 3);
  return (SameIgnoringAsciiCase(port, "COM") || SameIgnoringAsciiCase(port, "LPT")) &&
         IsPortDigit(base[3]);
}

int CheckDosName(std::string_view name) {
  for (char c : name) {
    if (IsForbiddenByte(c)) return dos::kPathNotFound;
  }
  std::string_view rest = name;
  // A colon after anything but a letter is left in place, for the look
  // for a colon to refuse.
  if (HasDrivePrefix(rest)) {
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && IsDosSeparator(rest[0]) && IsDosSeparator(rest[1])) {
    return dos::kPathNotFound;
  }
  if (rest.find(':') != std::string_view::npos) return dos::kPathNotFound;
  for (std::string_view part : DosNameComponents(rest)) {
    if (part == "." || part == "..") continue;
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
    wide += static_cast<char16_t>(Cp437CodePoint(static_cast<std::uint8_t>(c)));
  }
  return wide;
}

}  // namespace kelbry
