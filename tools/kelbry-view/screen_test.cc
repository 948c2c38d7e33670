/*
 * Plays small listings through PlayListing and compares what the sink was handed with the expected
 * text or cells. A recording sink flattens the calls into one string, so a table can check
 * screens, page breaks and row order together, and it keeps the cells for the check on colour. The
 * last test reads one listing both here and through Translate and wants equal lines, so a change
 * to how either reads a listing shows up.
 */
#include "kelbry-view/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelbry-view/view.h"
#include "platform/dos/cp437.h"

namespace kelbry {
namespace {

// The screens as text: "|" starts a screen, "~" is a page break, each row
// its glyphs with the trailing blanks cut, ended by "/".
class TextSink final : public ScreenSink {
 public:
  void BeginScreen() override { text += "|"; }
  void PageBreak() override { text += "~"; }
  void ShowRow(Row row) override {
    std::string line;
    for (const ScreenCell& cell : row) line += Cp437Glyph(cell.glyph);
    // For a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole line goes
    // and the row shows as a bare "/".
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "/";
    // A Row only points at cells, so they are copied to outlast the call.
    rows.emplace_back(row.begin(), row.end());
  }
  // Leaves no mark: in the text a screen runs to the next "|" or to the end.
  void EndScreen() override {}

  std::string text;
  std::vector<std::vector<ScreenCell>> rows;
};

TextSink Play(std::string_view listing) {
  TextSink sink;
  PlayListing(listing, sink);
  return sink;
}

TEST(PlayListingTest, RowsScreensAndPages) {
  const std::string e = "\x1b[";
  const struct {
    const char* name;
    std::string listing;
    std::string shown;
  } cases[] = {
      {"nothing", "", ""},
      {"only a clear", e + "2J", ""},
      {"a line", "abc\r\n", "|abc/"},
      {"no line end", "abc", "|abc/"},
      {"empty lines count", "a\r\n\r\n\r\n", "|a///"},
      {"the cursor's empty row does not", "a\r\n\r\n", "|a//"},
      {"LF alone", "a\nb\n", "|a/b/"},
      {"80 columns then CR LF", std::string(80, 'x') + "\r\ny",
       std::string("|").append(80, 'x').append("/y/")},
      {"81 columns wrap", std::string(81, 'x'), std::string("|").append(80, 'x').append("/x/")},
      {"CR returns", "abc\rX\r\n", "|Xbc/"},
      {"CR at the wrap", std::string(80, 'x') + "\rY", std::string("|Y").append(79, 'x') + "/"},
      {"a clear starts a screen", "a\r\n" + e + "2Jb\r\n", "|a/|b/"},
      {"clears in a row", e + "2J" + e + "2Ja", "|a/"},
      {"pauses break pages", "a\r\n\x10\r\nb\r\n\x10\r\n", "|a/~b/"},
      {"a pause first or twice", "\x10\r\na\r\n\x10\r\n\x10\na", "|a/~a/"},
      {"0x10 with text is a glyph", "a\x10\r\n", "|a\u25BA/"},
      {"0x1A ends the text", "a\r\n\x1a" + e + "2Jb", "|a/"},
      {"cursor moves", e + "3;5Hx" + e + "2Ay" + e + "Bz" + e + "3C!" + e + "9D<",
       "|     y/  <   z   !/    x/"},
      {"moves stop at the edges", e + "99;99Hx" + e + "99A" + e + "99Dy",
       std::string("|y/").append(23, '/').append(79, ' ').append("x/")},
      {"home after a scroll is the visible top", std::string(30, '\n') + e + "Hx",
       std::string("|").append(6, '/').append("x/").append(23, '/')},
      {"a row after a scroll starts blank", [] {
         std::string rows;
         // From the first row 24 LFs reach row 25 and the 25th scrolls, so the row erased next has
         // just come in at the bottom.
         for (int i = 0; i < 25; ++i) rows += "long text\n";
         return rows + "\x1b[44m\x1b[K\x1b[0m\nx";
       }(),
       [] {
         std::string rows = "|";
         // The line that scrolled off still comes first, under the same "|".
         for (int i = 0; i < 25; ++i) rows += "long text/";
         return rows + "/x/";
       }()},
      {"refused sequences show as text", std::string("a").append(e).append("?25l").append(e).append("1K\x1b]0;t\x07"),
       "|a\u2190[?25l\u2190[1K\u2190]0;t\u2022/"},
  };
  for (const auto& c : cases) EXPECT_EQ(Play(c.listing).text, c.shown) << c.name;
}

TEST(PlayListingTest, EraseTakesTheColourAndTheRestOfTheLine) {
  // After "ab" the cursor is in the third column; one step back puts it on the 'b', and the erase
  // turns that cell and all after it into blue blanks.
  const TextSink sink = Play("ab\x1b[44m\x1b[1D\x1b[K\r\n");
  ASSERT_EQ(sink.rows.size(), 1u);
  // The erase reaches the last column, so the row has its full width; the loop below indexes up to
  // it.
  ASSERT_EQ(sink.rows[0].size(), kTerminalColumns);
  EXPECT_EQ(sink.rows[0][0].glyph, 'a');
  EXPECT_EQ(sink.rows[0][0].attr.bg, 0);
  for (std::size_t c = 1; c < kTerminalColumns; ++c) {
    EXPECT_EQ(sink.rows[0][c].glyph, ' ') << c;
    EXPECT_EQ(sink.rows[0][c].attr.bg, 4) << c;
  }
}

// The page and the terminal view read a listing alike: for text without
// cursor moves or long lines the rows are the terminal view's lines.
TEST(PlayListingTest, RowsAreTheTerminalViewsLines) {
  std::string listing = "\x1b[2J\r\n\r\n";
  for (int b = 0; b < 256; ++b) {
    // CR is left out because alone it returns the cursor on a screen but is a glyph in Translate;
    // the other three end a line, end the text or start a sequence.
    if (b == '\r' || b == '\n' || b == 0x1a || b == 0x1b) continue;
    listing += static_cast<char>(b);
    // A break after at most 40 bytes keeps lines clear of column 80, where a screen would wrap and
    // Translate would not.
    if (b % 40 == 39) listing += "\x1b[0;1;37;44m\r\n\x10\r\n";
  }
  listing += "\r\n\x1b[5n\x1b[0m\r\n\x10\r\n";
  std::string lines = Translate(listing, false);
  // Only colour sequences are left to strip: the clear is dropped off a terminal, and the refused
  // "5n" sequence has its ESC as a glyph.
  for (std::size_t at; (at = lines.find("\x1b[")) != std::string::npos;) {
    lines.erase(at, lines.find('m', at) + 1 - at);
  }
  std::string rows;
  for (const std::vector<ScreenCell>& row : Play(listing).rows) {
    std::string line;
    for (const ScreenCell& cell : row) line += Cp437Glyph(cell.glyph);
    line.erase(line.find_last_not_of(' ') + 1);
    rows += line + "\n";
  }
  std::string trimmed;
  // The last line shown has its '\n' too, since a pause line leaves no text, so find succeeds each
  // time and `at` stops at the size.
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at);
    std::string line = lines.substr(at, end - at);
    line.erase(line.find_last_not_of(' ') + 1);
    trimmed += line + "\n";
    at = end + 1;
  }
  EXPECT_EQ(rows, trimmed);
}

}  // namespace
}  // namespace kelbry
