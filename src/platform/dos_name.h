// The forms of name DOS knew, checked before a name reaches a system that
// knows more: a drive letter and colon, a path from the root, or a relative
// name, components separated by "\" or "/". What DOS never had is refused
// with path not found, so a board cannot reach a share, a device, a stream
// or a name the other system would quietly change.
#ifndef KELBRY_PLATFORM_DOS_NAME_H_
#define KELBRY_PLATFORM_DOS_NAME_H_

#include <string>
#include <string_view>

namespace kelbry {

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

#endif  // KELBRY_PLATFORM_DOS_NAME_H_
