// A listing as an HTML5 page that shows it as the caller's terminal does,
// in text: one <pre> a page, one cell a character, colours by class. Every
// byte of the listing reaches the page as the escaped text of its CP437
// glyph, so nothing in a listing can make an element, a script or a
// request. The page's policy allows its own style alone, by hash.
#ifndef KELBRY_TOOLS_KELBRY_VIEW_HTML_PAGE_H_
#define KELBRY_TOOLS_KELBRY_VIEW_HTML_PAGE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelbry {

struct PageOptions {
  bool fragment = false;  // only the bulletin's element and its style
  std::string title;      // bytes: UTF-8, else read as CP437
  std::string font_url;   // a web font tried before the stock one; may be empty
  std::string feed_url;   // the board's Atom feed, named in the head; may be empty
};

// The origin (scheme://host[:port]) of an http or https font URL, or
// nothing for a URL that is not one or holds characters that a style or
// an attribute would have to quote.
std::optional<std::string> FontOrigin(std::string_view url);

// The page's style for `font_url` (checked by FontOrigin, or empty).
std::string PageStyle(std::string_view font_url);

// Text of unknown origin as UTF-8 the page may hold: valid UTF-8 without
// control characters as it is, anything else byte by byte as CP437.
std::string PageText(std::string_view bytes);

// Writes the page of `listing` through `write` in pieces.
void WriteHtmlPage(std::string_view listing, const PageOptions& options,
                   const std::function<void(std::string_view)>& write);

// WriteHtmlPage collected into one text.
std::string HtmlPage(std::string_view listing, const PageOptions& options);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_VIEW_HTML_PAGE_H_
