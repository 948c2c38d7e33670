// Turns a listing file (plain or colour) into what a caller of the host
// would see, for a UTF-8 terminal. Every CP437 byte becomes its glyph; of
// the escape sequences only colour (SGR) sequences and the screen clear
// reach the terminal, so a hostile listing cannot drive it.
#ifndef KELBRY_TOOLS_KELBRY_VIEW_VIEW_H_
#define KELBRY_TOOLS_KELBRY_VIEW_VIEW_H_

#include <functional>
#include <string>
#include <string_view>

namespace kelbry {

// Receives the translated text in pieces, each complete before the next
// page pause.
using ViewSink = std::function<void(std::string_view)>;
// Called at each page-pause line; returns false to stop the listing there.
using PauseHook = std::function<bool()>;

// Shows `listing` through `write`. With `terminal` the screen clear is
// carried out (clear and cursor home), otherwise dropped. Page-pause lines
// (a line holding only 0x10) are never shown: they call `at_pause` when it
// is set and are skipped otherwise. Line ends CR LF and LF become "\n"; a
// 0x1A byte ends the text. When any colour sequence was passed, the text
// ends with a colour reset, also after a quit. Returns false on a quit.
bool ViewListing(std::string_view listing, bool terminal, const ViewSink& write,
                 const PauseHook& at_pause);

// ViewListing collected into one text.
std::string Translate(std::string_view listing, bool terminal,
                      const PauseHook& at_pause = {});

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_VIEW_VIEW_H_
