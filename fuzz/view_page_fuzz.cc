// A bulletin of any bytes as kelbry-view's web page. The page holds only
// text a strict parser takes (UTF-8, no control character but its line
// ends), only the writer's own tags, no row wider than 80 cells, and as
// many rows as the screen model hands on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "kelbry-view/html_page.h"
#include "kelbry-view/screen.h"

namespace kelbry::fuzz {
namespace {

// Counts the rows PlayListing hands on, the figure the page is held to at the end. Page breaks add
// nothing here, and on the page their line end is taken as part of a tag.
class RowCount final : public ScreenSink {
 public:
  void BeginScreen() override {}
  void PageBreak() override {}
  void ShowRow(Row row) override {
    Require(row.size() <= kTerminalColumns, "a row wider than the screen");
    ++rows;
  }
  void EndScreen() override {}
  std::size_t rows = 0;
};

// The first opens a class list.
constexpr std::string_view kBodyTags[] = {"<span class=\"", "</span>",
                                          "<div class=\"screen\"><pre>\n", "</pre><pre>\n",
                                          "</pre></div>\n"};

}  // namespace
}  // namespace kelbry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelbry;
  using fuzz::Require;
  const std::string listing = fuzz::Bytes(data, size);
  // The same bytes also fill the second field of the options, so the page is checked with hostile
  // text in both places.
  const std::string page = HtmlPage(listing, {false, listing, "", ""});
  fuzz::RowCount count;
  PlayListing(listing, count);

  std::size_t start = 0;
  while (start < page.size()) {
    const std::size_t end = page.find('\n', start);
    // On a last line without '\n', `end` is npos and the length still reaches past the end, so
    // substr takes the rest.
    const std::string line = page.substr(start, end - start);
    Require(PageText(line) == line, "a page line that is not plain UTF-8 text");
    // npos + 1 would wrap to 0 and start the page over, hence the separate case.
    start = end == std::string::npos ? page.size() : end + 1;
  }

  const std::string open = "<div class=\"kelbry-view\">\n";
  const std::size_t body = page.find(open);
  Require(body != std::string::npos, "no bulletin element");
  const std::string_view rest = std::string_view(page).substr(body + open.size());
  const std::string_view tail = "</div>\n</body>\n</html>\n";
  Require(rest.ends_with(tail), "the page does not end with the bulletin");
  const std::string_view screens = rest.substr(0, rest.size() - tail.size());
  std::size_t rows = 0;
  std::size_t cells = 0;
  bool in_class = false;
  // The header does not advance `i`: each branch must move it past what it has read.
  for (std::size_t i = 0; i < screens.size();) {
    if (in_class) {
      const std::size_t quote = screens.find("\">", i);
      Require(quote != std::string_view::npos, "an unclosed class");
      for (const char c : screens.substr(i, quote - i)) {
        Require((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ', "a class of text");
      }
      i = quote + 2;
      in_class = false;
      continue;
    }
    if (screens[i] == '<') {
      bool known = false;
      for (const std::string_view tag : fuzz::kBodyTags) {
        // No tag in the table begins with another, so their order does not matter.
        if (!screens.substr(i).starts_with(tag)) continue;
        known = true;
        in_class = tag == fuzz::kBodyTags[0];
        // Three of the tags end in '\n'. Skipping the whole tag keeps that line end from being
        // counted as a row below.
        i += tag.size();
        break;
      }
      Require(known, "a tag the writer does not make");
      continue;
    }
    if (screens[i] == '\n') {
      Require(cells <= kTerminalColumns, "a row of more than 80 cells");
      ++rows;
      cells = 0;
      ++i;
      continue;
    }
    Require(screens[i] != '>' && screens[i] != '"', "markup in the text");
    if (screens[i] == '&') {
      const std::size_t semicolon = screens.find(';', i);
      // Without a semicolon the sum wraps to 0, and whatever the view then holds matches none of
      // the four entities.
      const std::string_view entity = screens.substr(i, semicolon + 1 - i);
      Require(entity == "&lt;" || entity == "&gt;" || entity == "&amp;" || entity == "&quot;",
              "an entity the writer does not make");
      i = semicolon + 1;
    } else {
      // One cell a code point: skip the continuation bytes.
      ++i;
      while (i < screens.size() && (static_cast<unsigned char>(screens[i]) & 0xC0) == 0x80) ++i;
    }
    // Entities and code points both arrive here, so "&amp;" is five bytes but one cell.
    ++cells;
  }
  Require(rows == count.rows, "rows on the page and rows of the screen differ");
  return 0;
}
