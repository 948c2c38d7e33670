// The forms of name DOS knew, checked before a name reaches a system that
// knows more: a drive letter and colon, a path from the root, or a relative
// name, components separated by "\" or "/". What DOS never had is refused
// with path not found, so a board cannot reach a share, a device, a stream
// or a name the other system would quietly change.
#ifndef KELBRY_PLATFORM_DOS_DOS_NAME_H_
#define KELBRY_PLATFORM_DOS_DOS_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelbry {

// The pieces of a DOS name every file layer reads the same way.

inline bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only ASCII letters fold: bytes of 0x80 and up have no case we could know.
inline char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// A byte DOS never allowed in a name (NUL included).
inline bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 0x20; }

inline bool HasControlByte(std::string_view name) {
  for (char c : name) {
    if (IsControlByte(c)) return true;
  }
  return false;
}

// Whether `name` starts with a drive letter and its colon.
inline bool HasDrivePrefix(std::string_view name) {
  return name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':';
}

// The components of `name` in order; empty ones (doubled, leading or
// trailing separators) are left out.
std::vector<std::string_view> DosNameComponents(std::string_view name);

// 0 when `name` is a plain DOS name, else DOS error 3. Refused: any byte
// below 0x20; a name starting with two separators (a share, "\\?\",
// "\\.\"); a colon anywhere but after a leading drive letter; a component
// ending in a dot or a blank ("." and ".." aside); a reserved device name
// (CON, PRN, AUX, NUL, COM0-9, LPT0-9, also with superscript digits,
// CONIN$, CONOUT$, CLOCK$), with or without an extension; and the
// characters * ? < > | and ".
int CheckDosName(std::string_view name);

// Whether `component` (no separators) names a reserved device.
bool IsDeviceName(std::string_view component);

// The name as UTF-16 for the system: CP437 glyphs, "/" turned into "\".
// Only for names CheckDosName passed.
std::u16string DosNameToUtf16(std::string_view name);

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_DOS_DOS_NAME_H_
