// The one line a run that ends on a failed file operation adds to standard
// error, below the screen as the run left it.
#ifndef KELBRY_DRIVER_DIAGNOSTIC_H_
#define KELBRY_DRIVER_DIAGNOSTIC_H_

#include <string>

#include "platform/files.h"

namespace kelbry {

// "kelbry: NAME -> PATH: REASON", without a line end. The DOS name shows
// its code page 437 glyphs, the path and the reason their UTF-8; a control
// byte of any of them (and in the path and reason a byte that is no UTF-8,
// a C1 control or an invisible format character) shows as \xNN, so the
// line never drives a terminal. An empty name or path shows as "".
std::string DiagnosticLine(const FileFailure& failure);

}  // namespace kelbry

#endif  // KELBRY_DRIVER_DIAGNOSTIC_H_
