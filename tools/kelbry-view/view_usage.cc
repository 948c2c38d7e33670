/*
 * Holds the help text and hands it out whole or cut down to its usage lines. Both functions return
 * views into one constant, so the short form follows any change to the long one and callers have
 * nothing to free.
 */
#include "kelbry-view/view_usage.h"

namespace kelbry {
namespace {

constexpr std::string_view kHelp =
    "Usage: kelbry-view FILE\n"
    "       kelbry-view --html [--fragment] [--title TEXT] [--font-url URL]\n"
    "                   [--feed-url URL] [--output PATH] FILE\n"
    "\n"
    "Shows a KELBRY listing (.MSG or .CLR) on a UTF-8 terminal as the host shows it\n"
    "to a caller, pausing at each page pause (any key goes on, q stops).\n"
    "With --html, writes it as a web page that shows the same, in text.\n"
    "Name a file that begins with \"-\" as ./FILE.\n"
    "\n"
    "  --html            write an HTML page instead\n"
    "  --fragment        only the listing's element and its style, for a page of\n"
    "                    one's own\n"
    "  --title TEXT      the page's title (default: the file's name)\n"
    "  --font-url URL    a web font to use before the stock monospace one\n"
    "  --feed-url URL    name the board's Atom feed in the page's head\n"
    "  --output PATH     write the page beside PATH and rename it into place\n"
    "                    (default: standard output)\n"
    "  --help            this text\n"
    "  --version         the version\n";

}  // namespace

// Cuts at the first blank line and keeps the line end before it. Without a blank line in the text,
// find would give npos, npos + 1 is 0, and the usage would be empty.
std::string_view ViewUsage() { return kHelp.substr(0, kHelp.find("\n\n") + 1); }
std::string_view ViewHelp() { return kHelp; }

}  // namespace kelbry
