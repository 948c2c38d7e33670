// The line on standard error for each file a run tells of, below the
// screen as the run left it.
#ifndef KELBRY_DRIVER_DIAGNOSTIC_H_
#define KELBRY_DRIVER_DIAGNOSTIC_H_

#include <string>
#include <string_view>

#include "platform/files.h"

namespace kelbry {

// "kelbry: NAME -> PATH: REASON", without a line end. The DOS name shows
// its code page 437 glyphs, the path and the reason their UTF-8; a control
// byte of any of them (and in the path and reason a byte that is no UTF-8,
// a C1 control or an invisible format character) shows as \xNN, so the
// line never drives a terminal. An empty name or path shows as "".
std::string DiagnosticLine(const FileFailure& failure);

// UTF-8 text as the line shows a path or a reason: what could drive a
// terminal or hide (controls, bytes that are no UTF-8, format characters)
// as \xNN; an empty text as "".
std::string ShowUtf8(std::string_view text);

// Code page 437 text as the line shows a DOS name: each byte from 0x80 as
// its glyph in UTF-8, a byte below 0x20 and 0x7F as \xNN.
std::string ShowCp437(std::string_view text);

}  // namespace kelbry

#endif  // KELBRY_DRIVER_DIAGNOSTIC_H_
