/*
 * Checks the listing writers byte for byte against lines the tests build themselves, so a changed
 * frame, colour code or line ending shows up. The fixture opens one output file on an in-memory
 * file system; a test calls writers with its own line count, then closes the file and compares
 * what arrived. Where only the distance between pauses matters, the bytes are reduced to a string
 * of marks. The failure tests put a size limit on the file and give the text file a one-byte
 * buffer, so that an error surfaces in the very call whose write failed.
 */
#include "listing/page_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/text_file.h"
#include "testing/memory_files.h"
#include "testing/open_output.h"

namespace kelbry {
namespace {

// Expected bytes, spelled out independently of the writer.
const std::string kIndent = "       ";
// Foreground 15 is 7 plus 8: the 8 becomes the bold code 1 and the 7 becomes 37. Background 1 is
// blue in PC numbering but 4 in ANSI, hence 44. The leading 0 drops attributes left by earlier
// text.
const std::string kDefaultAttr = "\x1b[0;1;37;44m";  // white on blue
const std::string kTop = "\xC9" + std::string(62, '\xCD') + "\xBB";
const std::string kSeparator = "\xC7" + std::string(62, '\xC4') + "\xB6";
const std::string kBottom = "\xC8" + std::string(62, '\xCD') + "\xBC";
const std::string kEmptyFrame = "\xBA" + std::string(62, ' ') + "\xBA";
// The pause byte stands alone on its line, without indent or colour, and so differs from a frame
// line in either form.
const std::string kPause = "\x10\r\n";

std::string Inside(const std::string& text) { return "\xBA" + text + "\xBA"; }
// 7 bytes of indent, 64 of frame and CR LF make 73 bytes.
std::string PlainLine(const std::string& frame) {
  return kIndent + frame + "\r\n";
}
// The indent stays outside the colour sequence and the reset comes before CR LF, so neither the
// margin nor the next line takes the background colour. With a 12-byte sequence and a 4-byte reset
// the line is 89 bytes.
std::string PaintedLine(const std::string& frame) {
  return kIndent + kDefaultAttr + frame + "\x1b[0m\r\n";
}

// 62 characters, as the generator passes them.
std::string Text62(const std::string& text) {
  // The text must not exceed 62 characters: the subtraction is unsigned and would wrap to a huge
  // count.
  return text + std::string(62 - text.size(), ' ');
}

// Each line as L, or P for a page-pause line.
std::string MarksOf(const std::string& data) {
  std::string marks;
  std::size_t start = 0;
  while (start < data.size()) {
    const std::size_t end = data.find("\r\n", start);
    // An unterminated tail fails the test and ends the loop; there would be no next line start to
    // continue from.
    if (end == std::string::npos) {
      ADD_FAILURE() << "line without CR LF";
      break;
    }
    // The whole line must equal the pause byte. An empty line, the screen clear and a frame line
    // each give L.
    marks += data.compare(start, end - start, "\x10") == 0 ? 'P' : 'L';
    start = end + 2;
  }
  return marks;
}

class PageWriterTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no writer is called on a file that
  // did not open.
  void SetUp() override { ASSERT_EQ(testing::OpenOutput(file_, fs_, "NEW.CLR"), 0); }

  std::string Written() {
    // Closing comes first, since buffered bytes need not have reached the file system yet. Call
    // this after the last write of a test.
    EXPECT_EQ(file_.Close(), 0);
    return fs_.Contents("NEW.CLR");
  }

  std::string Marks() { return MarksOf(Written()); }

  // Declared before the text file, so it is destroyed after it and outlives the file opened on it.
  MemoryFileSystem fs_;
  TextFile file_;
};

TEST(AnsiAttrTest, EveryForegroundOnSeveralBackgrounds) {
  // Indexed by PC colour number, where blue is 1 and red is 4, the reverse of ANSI. Entries 8 to
  // 15 repeat the first eight with the bold code in front, as 9 gives "1;34;" where 1 gives "34;".
  const char* const fore_codes[16] = {
      "30;",   "34;",   "32;",   "36;",   "31;",   "35;",   "33;",   "37;",
      "1;30;", "1;34;", "1;32;", "1;36;", "1;31;", "1;35;", "1;33;", "1;37;"};
  struct Back {
    std::uint8_t number;
    const char* code;
  };
  const Back backs[] = {{0, "40m"}, {1, "44m"}, {4, "41m"}, {7, "47m"}};
  for (std::uint8_t fore = 0; fore < 16; ++fore) {
    for (const Back& back : backs) {
      EXPECT_EQ(AnsiAttr(fore, back.number),
                std::string("\x1b[0;") + fore_codes[fore] + back.code)
          << int{fore} << " on " << int{back.number};
    }
  }
}

TEST(AnsiAttrTest, NamedSequences) {
  struct Case {
    std::uint8_t fore;
    std::uint8_t back;
    std::string sequence;
  };
  // Blinking adds 128 to the foreground: 142 is 128 + 14, so code 5 for the blink is followed by
  // bold and 33. The blink code comes before the bold one, and 128 alone is blinking black.
  const Case cases[] = {
      {15, 1, "\x1b[0;1;37;44m"},
      {7, 0, "\x1b[0;37;40m"},
      {2, 6, "\x1b[0;32;43m"},
      {3, 5, "\x1b[0;36;45m"},
      {1, 2, "\x1b[0;34;42m"},
      {0, 3, "\x1b[0;30;46m"},
      {142, 1, "\x1b[0;5;1;33;44m"},  // blinking yellow
      {128, 0, "\x1b[0;5;30;40m"},
      {143, 7, "\x1b[0;5;1;37;47m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiAttr(c.fore, c.back), c.sequence)
        << int{c.fore} << " on " << int{c.back};
  }
}

// Empty text in colour still gets its sequence and reset; without colour nothing is added,
// whatever the colour numbers are.
TEST(PaintTest, WrapsOnlyInColour) {
  EXPECT_EQ(Paint(true, 15, 1, "abc"), "\x1b[0;1;37;44m" "abc\x1b[0m");
  EXPECT_EQ(Paint(true, 7, 0, ""), "\x1b[0;37;40m\x1b[0m");
  EXPECT_EQ(Paint(false, 15, 1, "abc"), "abc");
  EXPECT_EQ(Paint(false, 15, 1, ""), "");
}

const std::string kTitle1 = std::string(62, 'T');
const std::string kTitle2 = "Listing Of New Users Within The Past 365 Days";  // 45
const std::string kTitle3 = "Created By KELBRY Version 3.0 From Morvek Software";  // 50

// Title 2 has 45 characters, which leaves 17 spaces: 8 go before it and 9 after, so the odd space
// falls on the right. Title 3 has 50 and gets 6 on each side.
TEST_F(PageWriterTest, PlainHeader) {
  ASSERT_EQ(WriteHeader(file_, false, 15, 1, kTitle1, kTitle2, kTitle3), 0);
  EXPECT_EQ(Written(),
            "\r\n" + PlainLine(kTop) + PlainLine(Inside(kTitle1)) +
                PlainLine(Inside(std::string(8, ' ') + kTitle2 +
                                 std::string(9, ' '))) +
                PlainLine(Inside(std::string(6, ' ') + kTitle3 +
                                 std::string(6, ' '))));
}

// The screen clear has a line of its own, ahead of the empty line that both forms start with. An
// empty title still takes up a frame line, which keeps the header at the same height.
TEST_F(PageWriterTest, ColourHeader) {
  ASSERT_EQ(WriteHeader(file_, true, 15, 1, "", "ab", kTitle3), 0);
  EXPECT_EQ(Written(),
            "\x1b[2J\r\n"
            "\r\n" +
                PaintedLine(kTop) + PaintedLine(kEmptyFrame) +
                PaintedLine(Inside(std::string(30, ' ') + "ab" +
                                   std::string(30, ' '))) +
                PaintedLine(Inside(std::string(6, ' ') + kTitle3 +
                                   std::string(6, ' '))));
}

// The title has no repeated character, so the result shows which end was cut: the first 62 stay
// and the last 8 go.
TEST_F(PageWriterTest, OverlongTitleIsCutSoTheFrameCloses) {
  const std::string title =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-*/=!$%";
  ASSERT_EQ(title.size(), 70u);
  ASSERT_EQ(WriteHeader(file_, false, 15, 1, title, "", ""), 0);
  const std::string cut =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  EXPECT_EQ(Written(), "\r\n" + PlainLine(kTop) + PlainLine(Inside(cut)) +
                           PlainLine(kEmptyFrame) + PlainLine(kEmptyFrame));
}

TEST_F(PageWriterTest, ColourBlocks) {
  const std::string date = Text62("  Monday, June 3, 1996");
  const std::string user = Text62("    John Smith #12");
  const std::string city = Text62("       Springfield, Il");
  const std::string total = Text62("  1 New User on this Day");
  std::uint16_t count = 6;
  ASSERT_EQ(WriteDayHeading(file_, true, 15, 1, 23, count, date), 0);
  ASSERT_EQ(WriteUserLines(file_, true, 15, 1, 23, count, user, city), 0);
  ASSERT_EQ(WriteDayTotal(file_, true, 15, 1, 23, count, total), 0);
  ASSERT_EQ(WriteNoNewUsers(file_, true, 15, 1, 23, count, "None"), 0);
  ASSERT_EQ(WriteFooter(file_, true, 15, 1, 23, count), 0);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(Written(),
            PaintedLine(kSeparator) + PaintedLine(Inside(date)) +
                PaintedLine(kEmptyFrame) + PaintedLine(Inside(user)) +
                PaintedLine(Inside(city)) + PaintedLine(kEmptyFrame) +
                PaintedLine(Inside(total)) + PaintedLine(kSeparator) +
                PaintedLine(Inside(std::string(29, ' ') + "None" +
                                   std::string(29, ' '))) +
                PaintedLine(kBottom) + "\r\n" + kPause);
}

TEST_F(PageWriterTest, PlainListingHasNoColourClearOrPause) {
  // A page length of 1 would pause after every counted line in colour.
  std::uint16_t count = 6;
  const std::string text = Text62("  x");
  ASSERT_EQ(WriteHeader(file_, false, 15, 1, "a", "b", "c"), 0);
  ASSERT_EQ(WriteDayHeading(file_, false, 15, 1, 1, count, text), 0);
  ASSERT_EQ(WriteUserLines(file_, false, 15, 1, 1, count, text, text), 0);
  ASSERT_EQ(WriteDayTotal(file_, false, 15, 1, 1, count, text), 0);
  ASSERT_EQ(WriteNoNewUsers(file_, false, 15, 1, 1, count, "n"), 0);
  ASSERT_EQ(WriteFooter(file_, false, 15, 1, 1, count), 0);
  EXPECT_EQ(count, 6);
  // The count stayed at 6 through all the plain writes, and the bytes now have to show neither an
  // escape nor a pause. The ending is checked too, because the colour footer would add a pause
  // there.
  const std::string data = Written();
  EXPECT_EQ(data.find('\x1b'), std::string::npos);
  EXPECT_EQ(data.find('\x10'), std::string::npos);
  EXPECT_EQ(data.substr(0, 2), "\r\n");
  const std::string ending = PlainLine(kBottom) + "\r\n";
  ASSERT_GE(data.size(), ending.size());
  EXPECT_EQ(data.substr(data.size() - ending.size()), ending);
}

// What decides is the length of the second text, not whether it is blank: 62 spaces still make a
// frame line, so a user with no city keeps two lines when cities are listed.
TEST_F(PageWriterTest, SecondUserLineOnlyWhenNotEmpty) {
  std::uint16_t count = 6;
  const std::string user = Text62("    Ann Lee #3");
  ASSERT_EQ(WriteUserLines(file_, false, 15, 1, 23, count, user, ""), 0);
  ASSERT_EQ(WriteUserLines(file_, false, 15, 1, 23, count, user,
                           std::string(62, ' ')),
            0);
  EXPECT_EQ(Written(), PlainLine(Inside(user)) + PlainLine(Inside(user)) +
                           PlainLine(kEmptyFrame));
}

TEST_F(PageWriterTest, CountLinePausesOnReachingOrPassingThePageLength) {
  struct Case {
    std::uint8_t page_length;
    std::uint16_t before;
    std::uint16_t after;
    bool pause;
  };
  // A page length of 3 with a count of 6 is already passed: the next line makes 7, which pauses
  // and restarts at 0, not at the 4 left over.
  const Case cases[] = {
      {23, 6, 7, false}, {23, 21, 22, false}, {23, 22, 0, true},
      {7, 6, 0, true},   {3, 6, 0, true},     {3, 1, 2, false},
      {1, 0, 0, true},
  };
  std::string expected;
  for (const Case& c : cases) {
    std::uint16_t count = c.before;
    ASSERT_EQ(CountLine(file_, c.page_length, count), 0);
    EXPECT_EQ(count, c.after) << int{c.page_length} << " from " << c.before;
    if (c.pause) expected += kPause;
  }
  EXPECT_EQ(Written(), expected);
}

// A run of n lines without a pause between them, to be joined with "P" into expected marks.
std::string L(int n) { return std::string(static_cast<std::size_t>(n), 'L'); }

TEST(PagePauseTest, PlacesPausesAfterTheHeaderPreset) {
  struct Case {
    std::uint8_t page_length;
    int user_lines;  // counted lines written after the header's preset of 6
    std::string marks;
    std::uint16_t count_after;
  };
  const Case cases[] = {
      {23, 41, L(17) + "P" + L(23) + "P" + L(1), 1},
      {24, 43, L(18) + "P" + L(24) + "P" + L(1), 1},
      {7, 16, "LP" + L(7) + "P" + L(7) + "P" + L(1), 1},
      {3, 8, "LP" + L(3) + "P" + L(3) + "P" + L(1), 1},
      {1, 3, "LPLPLP", 0},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    TextFile file;
    ASSERT_EQ(testing::OpenOutput(file, fs, "NEW.CLR"), 0);
    std::uint16_t count = 6;
    for (int i = 0; i < c.user_lines; ++i) {
      ASSERT_EQ(WriteUserLines(file, true, 15, 1, c.page_length, count,
                               Text62("    u"), ""),
                0);
    }
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(count, c.count_after) << int{c.page_length};
    EXPECT_EQ(MarksOf(fs.Contents("NEW.CLR")), c.marks) << int{c.page_length};
  }
}

// The border brings 22 to 23 and gets its pause. The footer's closing pause follows regardless, so
// two pauses stand with only the empty line between them.
TEST_F(PageWriterTest, BottomBorderReachingThePageLength) {
  std::uint16_t count = 22;
  ASSERT_EQ(WriteFooter(file_, true, 15, 1, 23, count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Written(), PaintedLine(kBottom) + kPause + "\r\n" + kPause);
}

// The same count of 22 causes no pause in plain form, and it is left as it was.
TEST_F(PageWriterTest, PlainFooter) {
  std::uint16_t count = 22;
  ASSERT_EQ(WriteFooter(file_, false, 15, 1, 23, count), 0);
  EXPECT_EQ(count, 22);
  EXPECT_EQ(Written(), PlainLine(kBottom) + "\r\n");
}

TEST_F(PageWriterTest, CountRunsOnAcrossBlocksAndDays) {
  // Three days, the middle one empty but shown: the count reaches 23 on the
  // empty frame line after the third day's only user.
  std::uint16_t count = 0;
  const std::string t = Text62("  t");
  ASSERT_EQ(WriteHeader(file_, true, 15, 1, "a", "b", "c"), 0);
  count = 6;
  ASSERT_EQ(WriteDayHeading(file_, true, 15, 1, 23, count, t), 0);
  ASSERT_EQ(WriteUserLines(file_, true, 15, 1, 23, count, t, ""), 0);
  ASSERT_EQ(WriteUserLines(file_, true, 15, 1, 23, count, t, ""), 0);
  ASSERT_EQ(WriteDayTotal(file_, true, 15, 1, 23, count, t), 0);
  ASSERT_EQ(WriteDayHeading(file_, true, 15, 1, 23, count, t), 0);
  ASSERT_EQ(WriteDayTotal(file_, true, 15, 1, 23, count, t), 0);
  ASSERT_EQ(WriteDayHeading(file_, true, 15, 1, 23, count, t), 0);
  ASSERT_EQ(WriteUserLines(file_, true, 15, 1, 23, count, t, ""), 0);
  ASSERT_EQ(WriteDayTotal(file_, true, 15, 1, 23, count, t), 0);
  ASSERT_EQ(WriteFooter(file_, true, 15, 1, 23, count), 0);
  EXPECT_EQ(count, 2);
  // Screen clear, empty line, border and three titles are the 6 lines of the preset; 17 counted
  // lines then fill the page to 23. The total's text, the bottom border and the uncounted empty
  // line follow before the footer's pause.
  EXPECT_EQ(Marks(), L(23) + "P" + L(3) + "P");
}

TEST(PageWriterFailureTest, FailedWriteIsReturnedAndStopsTheBlock) {
  MemoryFileSystem fs;
  TextFile file(1);  // every byte goes to the file at once
  ASSERT_EQ(testing::OpenOutput(file, fs, "FULL.CLR"), 0);
  ASSERT_EQ(WriteHeader(file, true, 15, 1, "a", "b", "c"), 0);
  const std::size_t header_size = fs.Contents("FULL.CLR").size();
  ASSERT_GT(header_size, 0u);

  // Room for 10 more bytes stops the heading inside its first line, after the 7-byte indent and 3
  // bytes of the colour sequence. The size check below proves that nothing was written after the
  // failure.
  fs.FaultsFor("FULL.CLR").size_limit =
      static_cast<std::int64_t>(header_size) + 10;
  std::uint16_t count = 6;
  EXPECT_EQ(WriteDayHeading(file, true, 15, 1, 23, count, Text62("  d")),
            dos::kDiskWriteError);
  EXPECT_EQ(count, 6);  // the failed line was not counted
  EXPECT_EQ(fs.Contents("FULL.CLR").size(), header_size + 10);
  file.Abandon();
}

TEST(PageWriterFailureTest, EveryWriterReportsAFullDisk) {
  MemoryFileSystem fs;
  fs.FaultsFor("FULL.MSG").size_limit = 0;
  struct Writer {
    const char* name;
    int (*write)(TextFile&, std::uint16_t&);
  };
  // Lambdas without captures convert to plain function pointers, so writers with different
  // parameters fit one table. CountLine gets a page length of 1, because it writes only when a
  // pause is due.
  const Writer writers[] = {
      {"CountLine",
       [](TextFile& f, std::uint16_t& n) { return CountLine(f, 1, n); }},
      {"WriteHeader",
       [](TextFile& f, std::uint16_t&) {
         return WriteHeader(f, false, 15, 1, "a", "b", "c");
       }},
      {"WriteDayHeading",
       [](TextFile& f, std::uint16_t& n) {
         return WriteDayHeading(f, false, 15, 1, 23, n, "d");
       }},
      {"WriteUserLines",
       [](TextFile& f, std::uint16_t& n) {
         return WriteUserLines(f, true, 15, 1, 23, n, "u", "v");
       }},
      {"WriteDayTotal",
       [](TextFile& f, std::uint16_t& n) {
         return WriteDayTotal(f, true, 15, 1, 23, n, "t");
       }},
      {"WriteNoNewUsers",
       [](TextFile& f, std::uint16_t& n) {
         return WriteNoNewUsers(f, false, 15, 1, 23, n, "n");
       }},
      {"WriteFooter",
       [](TextFile& f, std::uint16_t& n) {
         return WriteFooter(f, true, 15, 1, 23, n);
       }},
  };
  for (const Writer& w : writers) {
    TextFile file(1);
    ASSERT_EQ(testing::OpenOutput(file, fs, "FULL.MSG"), 0);
    std::uint16_t n = 6;
    EXPECT_EQ(w.write(file, n), dos::kDiskWriteError) << w.name;
    file.Abandon();
  }
  EXPECT_EQ(fs.Contents("FULL.MSG"), "");
}

}  // namespace
}  // namespace kelbry
