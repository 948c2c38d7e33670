// The board's days as an Atom 1.0 feed, a JSON Feed 1.1, or a JSON array
// of the users. Every byte from the board arrives as its code page 437
// glyph in UTF-8, escaped for the format, so no name can add markup or a
// character the format cannot hold.
#ifndef KELBRY_TOOLS_KELBRY_FEED_FEED_DOCUMENT_H_
#define KELBRY_TOOLS_KELBRY_FEED_FEED_DOCUMENT_H_

#include <string>
#include <string_view>

#include "kelbry-feed/board_days.h"
#include "kelbry-feed/feed_options.h"

namespace kelbry {

// "3 New Users on December 20, 2026".
std::string DayTitle(const BoardDay& day);

// A user as the listing names them, "Tina Schön #1, 2400 Baud", with the
// city after another comma when `city`.
std::string UserText(const NewUserEntry& user, bool city);

std::string XmlEscaped(std::string_view text);
std::string JsonString(std::string_view text);

// The document `options` asks for.
std::string FeedDocument(const BoardDays& board, const FeedOptions& options);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_FEED_FEED_DOCUMENT_H_
