/*
 * Supplies the program's help text as a view of one string literal.
 */
#include "kelbry-feed/feed_usage.h"

namespace kelbry {

// The literal lasts for the whole run, so the view stays valid and nothing has to be freed. The
// options, their limits and the default output are spelled out by hand, so a change in
// ParseFeedOptions needs the same change here.
std::string_view FeedHelp() {
  // The two usage forms mirror the parser's rule that a feed needs --board-url while --json
  // refuses both URLs. Each piece ends with its own line break, since adjacent literals are joined
  // with nothing between them.
  return "Usage: kelbry-feed --board-url URL [--feed-url URL] [--json-feed] [--city]\n"
         "                   [--exclude N[,N...]] [--output PATH] DIR\n"
         "       kelbry-feed --json [--city] [--exclude N[,N...]] [--output PATH] DIR\n"
         "\n"
         "Writes the new users that KELBRY lists for the board whose STATUS.DAT is in\n"
         "DIR, day by day, as an Atom feed (one entry a day), a JSON Feed or a JSON\n"
         "array. It reads what KELBRY reads, KELBRY.CFG from the working directory\n"
         "included, and writes nothing else. Names and speeds are published; the city\n"
         "only with --city.\n"
         "\n"
         "  --board-url URL   the board's home page: the feed's link and the authority\n"
         "                    of its entries' ids (needed for a feed)\n"
         "  --feed-url URL    where the feed itself is published\n"
         "  --json-feed       a JSON Feed 1.1 instead of Atom\n"
         "  --json            a JSON array of the users, for scripts\n"
         "  --city            include each user's city and state\n"
         "  --exclude N,...   leave out these user numbers (the sysop's own accounts)\n"
         "  --output PATH     write beside PATH and rename into place\n"
         "                    (default: standard output)\n"
         "  --help            this text\n"
         "  --version         the version\n";
}

}  // namespace kelbry
