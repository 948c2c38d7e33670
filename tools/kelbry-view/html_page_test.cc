/*
 * Renders small listings with HtmlPage and checks the finished page as text, cutting the style,
 * policy, title or body out of it with Between. Expected hashes are computed anew from PageStyle
 * and Sha256Base64, so a change of the style needs no edit here, whereas a change of the tags or
 * their line ends does. FontOrigin and PageText are also checked directly, against tables of
 * accepted and refused input.
 */
#include "kelbry-view/html_page.h"

#include <gtest/gtest.h>

#include <string>

#include "kelbry-view/sha256.h"

namespace kelbry {
namespace {

// Takes the text after the first `from` up to the next `to`. A missing `from` gives "", the same
// as an empty stretch; with `to` missing, the count is so large that substr stops at the end of
// the text.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end - start - from.size());
}

TEST(HtmlPageTest, EveryListingByteIsEscapedText) {
  std::string listing = "<script>alert(1)</script> \"><img src=x onerror=alert(1)> &amp; '\r\n";
  for (int b = 0; b < 256; ++b) listing += static_cast<char>(b);
  const std::string page = HtmlPage(listing, {});
  // Starting after the view's opening tag leaves out the head, whose <style> tag would fail the
  // tag check below.
  const std::string body = Between(page, "<div class=\"kelbry-view\">", "</body>");
  EXPECT_EQ(body.find("<script"), std::string::npos);
  EXPECT_EQ(body.find("<img"), std::string::npos);
  // The listing's own "&amp;" has to come out as "&amp;amp;", or the browser would show a bare
  // ampersand. The apostrophe stays as it is, and text in the default colours gets no span that
  // would break up this match.
  EXPECT_NE(body.find("&lt;script&gt;alert(1)&lt;/script&gt; &quot;&gt;&lt;img src=x "
                      "onerror=alert(1)&gt; &amp;amp; '"),
            std::string::npos)
      << body;
  // Only the writer's own tags.
  for (std::size_t at = body.find('<'); at != std::string::npos; at = body.find('<', at + 1)) {
    // Cuts at the first blank or '>', so attributes drop off: <span class="x"> gives "<span".
    const std::string tag = body.substr(at, body.find_first_of(" >", at) - at);
    EXPECT_TRUE(tag == "<pre" || tag == "</pre" || tag == "<span" || tag == "</span" ||
                tag == "<div" || tag == "</div")
        << tag;
  }
  // No control character reaches the page but its own line ends.
  for (const char c : page) {
    // Where char is signed, the UTF-8 bytes of the glyphs would be negative and fail the
    // comparison without this cast.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || byte == '\n') << static_cast<int>(byte);
  }
}

TEST(HtmlPageTest, PolicyAllowsTheStyleByItsHashAndNothingElse) {
  const std::string page = HtmlPage("\x1b[0;1;37;44mHi\x1b[0m\r\n", {false, "A.CLR", "", ""});
  // A browser hashes exactly what stands between the two tags, so even a line break added there
  // would make the policy block the style.
  const std::string style = Between(page, "<style>", "</style>");
  EXPECT_EQ(style, PageStyle(""));
  // The policy quotes its keywords with single quotes, so the first double quote ends the
  // attribute.
  EXPECT_EQ(Between(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\""),
            "default-src 'none'; style-src 'sha256-" + Sha256Base64(style) +
                "'; base-uri 'none'; form-action 'none'");
  EXPECT_EQ(Between(page, "<title>", "</title>"), "A.CLR");
  // An unescaped </title> would end the element early, and Between would return "".
  EXPECT_EQ(Between(HtmlPage("", {false, "</title><script>&\"", "", ""}), "<title>", "</title>"),
            "&lt;/title&gt;&lt;script&gt;&amp;&quot;");
  // Bold adds 8 to foreground 7, giving f15, and 44 gives b4. The blank after the last class is
  // overwritten by the closing quote.
  EXPECT_NE(page.find("<span class=\"f15 b4\">Hi</span>"), std::string::npos) << page;
  EXPECT_EQ(style.find("@font-face"), std::string::npos);

  const std::string url = "https://fonts.example.org:8443/vga/Mx437.woff2?v=2";
  // The URL has to be one that FontOrigin accepts, as WriteHtmlPage calls value() on the result
  // and would throw otherwise. The style keeps the whole URL, the policy only scheme, host and
  // port.
  const std::string with_font = HtmlPage("x", {false, "T", url, ""});
  const std::string font_style = Between(with_font, "<style>", "</style>");
  EXPECT_NE(font_style.find("src:url(\"" + url + "\")"), std::string::npos);
  EXPECT_NE(with_font.find("style-src 'sha256-" + Sha256Base64(font_style) +
                           "'; font-src https://fonts.example.org:8443;"),
            std::string::npos)
      << with_font;
}

TEST(HtmlPageTest, FeedUrlAddsTheFeedsLinkAndLeavesThePolicy) {
  const std::string plain = HtmlPage("x", {false, "T", "", ""});
  const std::string url = "https://bbs.example.org/new.xml?a=1&b=2";
  for (const bool fragment : {false, true}) {
    const std::string page = HtmlPage("x", {fragment, "T", "", url});
    // The & of the query is escaped for the attribute, and the line end belongs to the link, so
    // that erasing it below gives back the plain page byte for byte.
    const std::string link =
        "<link rel=\"alternate\" type=\"application/atom+xml\" "
        "href=\"https://bbs.example.org/new.xml?a=1&amp;b=2\">\n";
    if (fragment) {
      // A fragment has no head to hold it.
      EXPECT_EQ(page.find("<link"), std::string::npos) << page;
      continue;
    }
    EXPECT_NE(page.find(link), std::string::npos) << page;
    EXPECT_LT(page.find(link), page.find("</head>"));
    EXPECT_EQ(Between(page, "content=\"", "\""), Between(plain, "content=\"", "\""));
    std::string without = page;
    without.erase(without.find(link), link.size());
    EXPECT_EQ(without, plain);
  }
}

TEST(HtmlPageTest, FragmentIsTheElementAndItsStyle) {
  const std::string fragment = HtmlPage("x\r\n", {true, "ignored", "", ""});
  // Without a head there is no policy element, so the style's hash stands in a leading comment.
  EXPECT_TRUE(fragment.starts_with("<!-- style-src 'sha256-" + Sha256Base64(PageStyle("")) +
                                   "' -->\n<style>"))
      << fragment;
  EXPECT_EQ(fragment.find("<html"), std::string::npos);
  EXPECT_EQ(fragment.find("<title"), std::string::npos);
  // HTML drops a line break directly after <pre>, so x is still the first row shown. The blanks
  // after it are trimmed.
  EXPECT_TRUE(fragment.ends_with("<div class=\"kelbry-view\">\n<div class=\"screen\"><pre>\nx\n"
                                 "</pre></div>\n</div>\n"))
      << fragment;
}

TEST(HtmlPageTest, FontOrigin) {
  // The authority ends at the first '/', '?' or '#'. '@' and '*' pass as URL characters but are
  // refused in the authority; a quote, bracket, semicolon or backslash is refused anywhere, as it
  // could end the CSS string or the policy's source. "a%2" fails because '%' needs two hex digits
  // after it.
  const struct {
    const char* url;
    const char* origin;  // nullptr: refused
  } cases[] = {
      {"https://fonts.example.org/vga.woff2", "https://fonts.example.org"},
      {"http://bbs.example:8080/f.ttf", "http://bbs.example:8080"},
      {"https://h.example", "https://h.example"},
      {"https://h.example?x=1", "https://h.example"},
      {"https://h.example/a%20b.woff", "https://h.example"},
      {"ftp://h.example/f.woff", nullptr},
      {"//h.example/f.woff", nullptr},
      {"f.woff", nullptr},
      {"https:///f.woff", nullptr},
      {"https://user@h.example/f.woff", nullptr},
      {"https://*.example/f.woff", nullptr},
      {"https://h.example/f\".woff", nullptr},
      {"https://h.example/f'.woff", nullptr},
      {"https://h.example/f).woff", nullptr},
      {"https://h.example/f;script-src *", nullptr},
      {"https://h.example/f\\.woff", nullptr},
      {"https://h.example/a%2", nullptr},
      {"https://h.example/<x>", nullptr},
      {"https://h.example/\xc3\xa9", nullptr},
  };
  for (const auto& c : cases) {
    const auto origin = FontOrigin(c.url);
    if (c.origin == nullptr) {
      EXPECT_FALSE(origin) << c.url;
    } else {
      // value_or lets a wrongly refused URL fail with a readable message instead of an exception.
      EXPECT_EQ(origin.value_or("(refused)"), c.origin) << c.url;
    }
  }
}

TEST(HtmlPageTest, PageText) {
  EXPECT_EQ(PageText("Logon \xc3\xa9\xe2\x95\x94"), "Logon \xc3\xa9\xe2\x95\x94");
  // One byte that is not valid UTF-8 turns the whole text to CP437, not just that byte.
  EXPECT_EQ(PageText("LOGON\x82.CLR"), "LOGON\xc3\xa9.CLR");       // CP437 é
  EXPECT_EQ(PageText("a\x1b[31m"), "a\xe2\x86\x90[31m");           // a control
  EXPECT_EQ(PageText("\xc2\x85"), "\xe2\x94\xac\xc3\xa0");          // a C1 control
  // These bytes decode to 0xD800, which is well-formed in its bits but no character, so each byte
  // becomes its own glyph.
  EXPECT_EQ(PageText("\xed\xa0\x80"), "\xcf\x86\xc3\xa1\xc3\x87");  // a surrogate
  EXPECT_EQ(PageText("\xc0\xaf"), "\xe2\x94\x94\xc2\xbb");          // overlong
  EXPECT_EQ(PageText("\xef\xbf\xbf"), "\xe2\x88\xa9\xe2\x94\x90\xe2\x94\x90");  // U+FFFF
}

}  // namespace
}  // namespace kelbry
