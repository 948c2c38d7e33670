/*
 * Drives the text console through its public calls and checks the cells, cursor, touched marks and
 * colours it leaves, as well as the order in which it calls its display's hooks. Most tests share
 * a fixture that joins a fake clock and a recording display to one console; the rest build their
 * own consoles to compare two ways of writing or to swap the display. A typical test fills the
 * screen with known letters, takes a snapshot, writes in a smaller window, and then compares both
 * the window and everything around it. Setup calls reach the display too, so the recorded events
 * are cleared just before the part under test.
 */
#include "platform/dos/console.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "testing/fake_clock.h"
#include "testing/fake_env.h"

namespace kelbry {
namespace {

using testing::Trimmed;

// Records every hook in order; a RowLeft entry holds the row's text as the
// display saw it.
class HookRecorder final : public Display {
 public:
  // RowRunsOn is not overridden, so the base class forwards it here and a wrap in the middle of a
  // text is recorded as "left" as well. The row's text has to be read inside the hook: a scroll
  // follows it and would replace the row.
  void RowLeft(const Console& console, int row) override {
    events.push_back("left " + std::to_string(row) + " " + Trimmed(console.RowText(row)));
  }
  void Bell() override { events.emplace_back("bell"); }
  void Changed(const Console&) override { events.emplace_back("changed"); }
  void Sync(const Console&) override { events.emplace_back("sync"); }

  std::vector<std::string> events;
};

using Screen = std::array<std::string, kScreenRows>;

class ConsoleTest : public ::testing::Test {
 protected:
  // Reads through RowText, so the rows come out in screen order however the console has turned its
  // stored rows round.
  Screen Snapshot() const {
    Screen screen;
    for (int row = 1; row <= kScreenRows; ++row) {
      screen[static_cast<std::size_t>(row - 1)] = console.RowText(row);
    }
    return screen;
  }

  // Row r holds 79 times the letter 'A' + r - 1; column 80 stays blank.
  void FillScreen() {
    for (int row = 1; row <= kScreenRows; ++row) {
      // A window of one row puts the cursor at that row's first column. The text must stop at 79
      // characters: an 80th would wrap, and in a one-row window a wrap scrolls the row away and
      // leaves it blank.
      console.SetWindow(1, row, 80, row);
      console.WriteText(std::string(79, static_cast<char>('A' + row - 1)));
    }
    // Brings back the full window with the cursor at 1,1. SetWindow reports a change itself, so
    // the events are cleared after it. Colours are left as the test has set them.
    console.SetWindow(1, 1, 80, 25);
    display.events.clear();
  }

  // This member hides the imported function of the same name inside the fixture, so the call below
  // needs its namespace.
  std::string Trimmed(int row) const {
    return testing::Trimmed(console.RowText(row));
  }

  // The clock and the display are declared before the console, which keeps a reference and a
  // pointer to them; members are destroyed in reverse order, so both outlive it.
  FakeClock clock;
  HookRecorder display;
  Console console{&display, clock};
};

TEST_F(ConsoleTest, StartsWithTheWholeScreenBlankInTheTerminalsColours) {
  EXPECT_EQ(console.window().left, 1);
  EXPECT_EQ(console.window().top, 1);
  EXPECT_EQ(console.window().right, 80);
  EXPECT_EQ(console.window().bottom, 25);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.color(), (ColorPair{kDefaultColor, kDefaultColor}));
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      // A default cell is a blank in the default colour pair, so this covers the glyph and both
      // colours at once.
      EXPECT_EQ(console.At(column, row), Cell{});
      EXPECT_FALSE(console.Touched(column, row));
    }
  }
  EXPECT_EQ(console.RowText(25), std::string(80, ' '));
}

// All in the window of columns 11-20, rows 3-5 of a filled screen.
TEST_F(ConsoleTest, WritingRulesActOnlyInsideTheWindow) {
  struct Case {
    std::string text;
    std::array<std::string, 3> rows;  // the window's rows afterwards
    int column, row;                  // the cursor afterwards
  };
  const std::string blank(10, ' ');
  // Rows 3-5 start as C, D and E, so a letter out of place shows which row moved. In
  // "1\r\n2\r\n3\r\n4" the third LF comes on the bottom row: the row with 1 is lost, 2 and 3 move
  // up, and 4 lands on a blanked row. The 31 x's wrap three times, the third wrap scrolls, and the
  // last x stands alone with the cursor at column 2.
  const Case cases[] = {
      {"abc", {"abcCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE"}, 4, 1},
      {"abc\rX", {"XbcCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE"}, 2, 1},
      {"ab\ncd", {"abCCCCCCCC", "DDcdDDDDDD", "EEEEEEEEEE"}, 5, 2},
      {"a\a\ab", {"abCCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE"}, 3, 1},
      // Control bytes other than CR, LF and BEL are glyphs.
      {std::string("\x1b\0\t\b", 4),
       {std::string("\x1b\0\t\bCCCCCC", 10), "DDDDDDDDDD", "EEEEEEEEEE"}, 5, 1},
      // The wrap after the last column comes at once.
      {"0123456789", {"0123456789", "DDDDDDDDDD", "EEEEEEEEEE"}, 1, 2},
      {"0123456789ab", {"0123456789", "abDDDDDDDD", "EEEEEEEEEE"}, 3, 2},
      {"\n\n\n", {"DDDDDDDDDD", "EEEEEEEEEE", blank}, 1, 3},
      {"1\r\n2\r\n3\r\n4", {"2DDDDDDDDD", "3EEEEEEEEE", "4         "}, 2, 3},
      {"\n\n0123456789", {"DDDDDDDDDD", "0123456789", blank}, 1, 3},
      {std::string(31, 'x'),
       {std::string(10, 'x'), std::string(10, 'x'), "x         "}, 2, 3},
  };
  for (const Case& c : cases) {
    FillScreen();
    const Screen before = Snapshot();
    console.SetWindow(11, 3, 20, 5);
    console.WriteText(c.text);
    const Screen after = Snapshot();
    for (std::size_t i = 0; i < after.size(); ++i) {
      std::string expected = before[i];
      // Indexes count from 0: i of 2 to 4 is screen rows 3-5, and offset 10 with length 10 is
      // columns 11-20. The rest of the screen must equal the snapshot.
      if (i >= 2 && i <= 4) expected.replace(10, 10, c.rows[i - 2]);
      EXPECT_EQ(after[i], expected) << "text " << c.text << ", row " << i + 1;
    }
    EXPECT_EQ(console.CursorColumn(), c.column) << c.text;
    EXPECT_EQ(console.CursorRow(), c.row) << c.text;
  }
}

TEST_F(ConsoleTest, ScrollingTheMessageAreaLeavesTitleAndStatusRows) {
  FillScreen();
  const Screen before = Snapshot();
  console.SetWindow(1, 8, 80, 24);
  for (int i = 0; i < 40; ++i) console.WriteLine("line " + std::to_string(i));
  const Screen after = Snapshot();
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(after[i], before[i]);
  EXPECT_EQ(after[24], before[24]);
  for (int row = 8; row <= 23; ++row) {
    EXPECT_EQ(Trimmed(row), "line " + std::to_string(row + 16));
  }
  // WriteLine ends with a line feed, so the bottom row is always the blank one made by the last
  // scroll.
  EXPECT_EQ(Trimmed(24), "");
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 17);
}

// Full-width windows scroll by turning the rows round: after many such
// scrolls, with narrower and overlapping windows and clears between them,
// every row must read as a plain row-by-row copy would have left it.
TEST_F(ConsoleTest, ManyScrollsOfWideAndNarrowWindowsMatchAPlainModel) {
  struct Area {
    int left, top, right, bottom;
  };
  // A plain copy of the screen that moves text row by row and knows nothing of turned rows. It
  // keeps no cursor column: SetWindow and WriteLine both leave the console in column 1, and the
  // texts here are too short to wrap.
  struct Model {
    Screen rows;
    int cursor_row = 1;
    static std::size_t At(int coordinate) { return static_cast<std::size_t>(coordinate - 1); }
    void Line(const Area& a, const std::string& text) {
      const auto width = static_cast<std::size_t>(a.right - a.left + 1);
      rows[At(a.top + cursor_row - 1)].replace(At(a.left), text.size(), text);
      if (cursor_row < a.bottom - a.top + 1) {
        ++cursor_row;
        return;
      }
      // Goes from the top down, so that a row is read before it is overwritten in turn.
      for (int row = a.top; row < a.bottom; ++row) {
        rows[At(row)].replace(At(a.left), width, rows[At(row + 1)].substr(At(a.left), width));
      }
      rows[At(a.bottom)].replace(At(a.left), width, std::string(width, ' '));
    }
    void Clear(const Area& a) {
      const auto width = static_cast<std::size_t>(a.right - a.left + 1);
      for (int row = a.top; row <= a.bottom; ++row) {
        rows[At(row)].replace(At(a.left), width, std::string(width, ' '));
      }
      cursor_row = 1;
    }
  };
  // Three areas span the screen's width and overlap in part, two are narrower and copy cells
  // instead, and one is the full screen. With at most 19 lines to a step the 25-row area never
  // scrolls; it writes across rows that the other areas may have turned. The one-row area scrolls
  // at every line with no row to move up.
  const Area areas[] = {{1, 13, 80, 24}, {1, 11, 80, 24}, {30, 12, 50, 20},
                        {1, 1, 80, 25},  {1, 20, 80, 20}, {1, 5, 40, 15}};
  FillScreen();
  Model model{Snapshot()};
  int n = 0;
  for (int step = 0; step < 60; ++step) {
    const Area& a = areas[static_cast<std::size_t>(step) % std::size(areas)];
    console.SetWindow(a.left, a.top, a.right, a.bottom);
    model.cursor_row = 1;
    // Clears come every 5 steps and the areas repeat every 6, so over 60 steps each area is
    // cleared twice.
    if (step % 5 == 4) {
      console.ClearWindow();
      model.Clear(a);
    }
    // Runs from 3 to 19 lines, so some steps end inside the window and others scroll it many
    // times. The count n goes on across steps, which keeps every line's text different.
    for (int line = 0; line < 3 + step % 17; ++line) {
      std::string text = std::to_string(n++);
      text.insert(0, 1, 'L');
      console.WriteLine(text);
      model.Line(a, text);
    }
    // Stops at the first difference, since later steps build on the same screen and would only
    // repeat it.
    ASSERT_EQ(Snapshot(), model.rows) << "step " << step;
  }
}

TEST_F(ConsoleTest, ScrollFillsTheNewRowInTheCurrentColours) {
  console.SetWindow(5, 10, 8, 11);
  console.SetTextColor(14);
  console.SetBackground(1);
  // The first line end moves to the window's second and last row; the second one scrolls, taking
  // "bot" up to row 10 and blanking row 11.
  console.WriteText("top\r\nbot\r\n");
  EXPECT_EQ(Trimmed(10), "    bot");
  for (int column = 5; column <= 8; ++column) {
    EXPECT_EQ(console.At(column, 11), (Cell{' ', {14, 1}}));
    EXPECT_TRUE(console.Touched(column, 11));
  }
  // Column 4 lies just left of the window: a narrow scroll neither colours nor marks cells beside
  // it.
  EXPECT_EQ(console.At(4, 11), Cell{});
  EXPECT_FALSE(console.Touched(4, 11));
}

TEST_F(ConsoleTest, EightyCharactersFillOneRowWithoutALineEnd) {
  const std::string full(80, '=');
  console.WriteText(full);
  EXPECT_EQ(console.RowText(1), full);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 2);

  // On the last row the same text scrolls the window.
  console.MoveCursor(1, 25);
  console.WriteText(std::string(80, '-'));
  EXPECT_EQ(console.RowText(24), std::string(80, '-'));
  EXPECT_EQ(Trimmed(25), "");
  // Row 1 is blank because row 2, never written, has moved into it.
  EXPECT_EQ(console.RowText(1), std::string(80, ' '));  // the '=' row went up
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 25);
}

TEST_F(ConsoleTest, OneRowWindowLosesItsRowAtALineEnd) {
  FillScreen();
  console.SetWindow(1, 25, 80, 25);
  console.WriteLine("status");
  EXPECT_EQ(Trimmed(25), "");
  // Row 24 is just above the window and must keep its X's, as a one-row scroll moves nothing up.
  EXPECT_EQ(Trimmed(24), std::string(79, 'X'));
  // The display saw the row before it scrolled away.
  EXPECT_EQ(display.events,
            (std::vector<std::string>{
                "changed", "left 25 status" + std::string(73, 'Y'),
                "changed"}));
}

TEST_F(ConsoleTest, HooksComeInOrderWithOneChangePerWrite) {
  console.SetWindow(11, 3, 20, 5);
  // Row 3 of this window is its bottom row, screen row 5, so both texts below leave the same
  // screen row and scroll.
  console.MoveCursor(1, 3);
  display.events.clear();
  console.WriteText("\a\a\aFail\r\n");
  console.WriteText("0123456789");
  // An empty text returns before anything is reported, so it adds no event to the list.
  console.WriteText("");
  const std::string indent(10, ' ');
  EXPECT_EQ(display.events,
            (std::vector<std::string>{"bell", "bell", "bell",
                                      "left 5 " + indent + "Fail", "changed",
                                      "left 5 " + indent + "0123456789",
                                      "changed"}));
}

TEST_F(ConsoleTest, GlyphsAreNeverObeyed) {
  console.SetWindow(1, 8, 80, 24);
  display.events.clear();
  // The literal is split because a "b" straight after \x00 would be read as another hex digit. The
  // length is given since the zero byte would otherwise end the string.
  const std::string data("a\r\n\a\x1b\x00" "b", 7);
  console.WriteGlyphs(data);
  EXPECT_EQ(console.RowText(8).substr(0, 7), data);
  EXPECT_EQ(console.CursorColumn(), 8);
  EXPECT_EQ(console.CursorRow(), 1);
  // One change and nothing else: an obeyed BEL would have added a bell and an obeyed LF a row
  // left.
  EXPECT_EQ(display.events, (std::vector<std::string>{"changed"}));
  // They still wrap and scroll like any text.
  console.WriteGlyphs(std::string(80, '\n'));
  EXPECT_EQ(console.CursorRow(), 2);
  // From column 8 there is room for 73 of the 80 glyphs; the other 7 go to the next row and leave
  // the cursor at column 8 again.
  EXPECT_EQ(console.CursorColumn(), 8);
}

TEST_F(ConsoleTest, GlyphsWrapAndScrollLikeText) {
  struct Case {
    int column;  // where the cursor starts, in the window's first row
    std::string text;
    std::array<std::string, 3> rows;  // the window's rows afterwards
    int end_column, end_row;
  };
  const std::string blank(10, ' ');
  // The 37 y's start at column 5: 6 fill the first row, then three runs of 10 and a single one
  // follow. Two of the wraps happen on the bottom row, so the first two rows written are gone at
  // the end.
  const Case cases[] = {
      {1, "abc", {"abcCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE"}, 4, 1},
      {8, "abc", {"CCCCCCCabc", "DDDDDDDDDD", "EEEEEEEEEE"}, 1, 2},
      {8, "abcd", {"CCCCCCCabc", "dDDDDDDDDD", "EEEEEEEEEE"}, 2, 2},
      // Filling the last row wraps at once, so the window scrolls.
      {1, std::string(30, 'x'), {std::string(10, 'x'), std::string(10, 'x'), blank}, 1, 3},
      {5, std::string(37, 'y'),
       {std::string(10, 'y'), std::string(10, 'y'), std::string(1, 'y') + std::string(9, ' ')},
       2, 3},
  };
  for (const Case& c : cases) {
    FillScreen();
    const Screen before = Snapshot();
    console.SetWindow(11, 3, 20, 5);
    console.MoveCursor(c.column, 1);
    console.WriteGlyphs(c.text);
    const Screen after = Snapshot();
    for (std::size_t i = 0; i < after.size(); ++i) {
      std::string expected = before[i];
      if (i >= 2 && i <= 4) expected.replace(10, 10, c.rows[i - 2]);
      EXPECT_EQ(after[i], expected) << "text " << c.text << ", row " << i + 1;
    }
    EXPECT_EQ(console.CursorColumn(), c.end_column) << c.text;
    EXPECT_EQ(console.CursorRow(), c.end_row) << c.text;
  }
}

TEST_F(ConsoleTest, WriteInPlaceLeavesTheCursorOnTheGlyph) {
  console.SetWindow(11, 3, 20, 4);
  console.MoveCursor(4, 1);
  display.events.clear();
  console.WriteInPlace('\n');  // a glyph like any other
  EXPECT_EQ(console.At(14, 3).ch, '\n');
  EXPECT_TRUE(console.Touched(14, 3));
  EXPECT_EQ(console.CursorColumn(), 4);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_GT(console.generation(), 0u);

  // The display hears of frames in place now and then, never less often
  // than every 64th, and of the next ordinary change at once.
  display.events.clear();
  for (int frame = 0; frame < 640; ++frame) console.WriteInPlace('/');
  // Any 640 counts in a row hold ten multiples of 64, wherever the count started.
  EXPECT_GE(display.events.size(), 10u);
  EXPECT_LE(display.events.size(), 11u);
  display.events.clear();
  console.MoveCursor(5, 1);
  EXPECT_EQ(display.events, (std::vector<std::string>{"changed"}));

  // In the last column the write wraps as any write does, and the cursor
  // stays where the wrap put it; on the last row the window scrolls.
  console.MoveCursor(10, 2);
  display.events.clear();
  console.WriteInPlace('/');
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 2);
  // The glyph went into screen row 4, and the scroll caused by its wrap carried it up to row 3.
  // The recorded event still names row 4, as the hook runs before the scroll.
  EXPECT_EQ(console.At(20, 3).ch, '/');
  EXPECT_EQ(Trimmed(4), "");
  EXPECT_EQ(display.events, (std::vector<std::string>{
                                "left 4 " + std::string(19, ' ') + "/", "changed"}));
}

// A run of frames leaves the console and tells the display exactly what
// frame after frame of WriteInPlace does: the same cells, the same count
// of changes, the same notices at the same frames; in the middle of a row
// and in a window's last column, where every frame wraps.
TEST(InPlaceRunTest, DoesWhatWriteInPlaceDoes) {
  struct Case {
    int column;
    int frames;
    int before;  // changes made before the run, so notices fall mid-run
  };
  // SetWindow and MoveCursor count as changes too, so a run starts at a count of before + 2. With
  // 5 before, it starts at 7, and the 200 frames give notices at counts 64, 128 and 192, which are
  // frames 57, 121 and 185. Column 10 is the window's last: the first frame wraps to column 1 of
  // the next row, and the following ones are written in place there.
  const Case cases[] = {{4, 1, 0}, {4, 63, 0}, {4, 64, 0}, {4, 200, 5}, {4, 129, 63},
                        {10, 5, 2}, {10, 1, 0}, {1, 300, 17}};
  for (const Case& c : cases) {
    FakeClock clock;
    HookRecorder one_by_one;
    HookRecorder in_a_run;
    Console plain(&one_by_one, clock);
    Console run(&in_a_run, clock);
    for (Console* console : {&plain, &run}) {
      console->SetWindow(11, 3, 20, 4);
      for (int i = 0; i < c.before; ++i) console->WriteInPlace('.');
      console->MoveCursor(c.column, 1);
    }
    one_by_one.events.clear();
    in_a_run.events.clear();
    // Two of the glyphs are above 127 and may be negative as plain char, so both ways of writing
    // must convert them to the same unsigned byte.
    const char frames[4] = {'\xC4', '\\', '\xB3', '/'};
    for (int n = 1; n <= c.frames; ++n) plain.WriteInPlace(frames[n % 4]);
    {
      // The block ends the run before the comparison: its destructor adds the frames still
      // pending, without which the two counts could differ.
      InPlaceRun frames_run(run);
      for (int n = 1; n <= c.frames; ++n) {
        frames_run.Write(frames[n % 4]);
        // Settling moves the pending frames into the console's count but leaves the distance to
        // the next notice alone, so the notices must still fall on the same frames. A run of one
        // frame never settles here, as 1 / 2 is 0.
        if (n == c.frames / 2) frames_run.Settle();  // settling midway changes nothing
      }
    }
    const std::string label = "column " + std::to_string(c.column) + ", " +
                              std::to_string(c.frames) + " frames";
    EXPECT_EQ(in_a_run.events, one_by_one.events) << label;
    EXPECT_EQ(run.generation(), plain.generation()) << label;
    EXPECT_EQ(run.CursorColumn(), plain.CursorColumn()) << label;
    EXPECT_EQ(run.CursorRow(), plain.CursorRow()) << label;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        // Ends the test at the first differing cell instead of reporting up to 2000 of them.
        ASSERT_EQ(run.At(column, row), plain.At(column, row)) << label;
        ASSERT_EQ(run.Touched(column, row), plain.Touched(column, row)) << label;
      }
    }
  }
}

TEST_F(ConsoleTest, SetWindowIgnoresEmptyAndOutsideRectangles) {
  struct Case {
    int left, top, right, bottom;
  };
  const Case ignored[] = {
      {0, 1, 80, 25}, {1, 0, 80, 25},  {1, 1, 81, 25}, {1, 1, 80, 26},
      {5, 1, 4, 25},  {1, 5, 80, 4},   {-3, -3, 2, 2}, {81, 1, 81, 1},
  };
  for (const Case& c : ignored) {
    // Sets a known window and cursor before each attempt, so that a rectangle wrongly accepted, or
    // a cursor reset to 1,1, shows up.
    console.SetWindow(2, 3, 10, 12);
    console.MoveCursor(3, 4);
    console.SetWindow(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(console.window().left, 2) << c.left << "," << c.top;
    EXPECT_EQ(console.window().top, 3);
    EXPECT_EQ(console.window().right, 10);
    EXPECT_EQ(console.window().bottom, 12);
    EXPECT_EQ(console.CursorColumn(), 3);
    EXPECT_EQ(console.CursorRow(), 4);
  }
  const Case accepted[] = {{80, 25, 80, 25}, {1, 1, 80, 25}, {4, 4, 4, 9}};
  for (const Case& c : accepted) {
    // Moves the cursor off 1,1 so that its return there is visible. In the one-cell window left by
    // the first case the move is ignored, as 2,2 lies outside it.
    console.MoveCursor(2, 2);
    console.SetWindow(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(console.window().left, c.left);
    EXPECT_EQ(console.window().bottom, c.bottom);
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.CursorRow(), 1);
    EXPECT_EQ(console.ScreenColumn(), c.left);
    EXPECT_EQ(console.ScreenRow(), c.top);
  }
}

TEST_F(ConsoleTest, MoveCursorIsWindowRelativeAndIgnoredOutside) {
  console.SetWindow(11, 3, 20, 5);
  console.MoveCursor(10, 3);
  EXPECT_EQ(console.ScreenColumn(), 20);
  EXPECT_EQ(console.ScreenRow(), 5);
  struct Case {
    int column, row;
  };
  // The window is 10 columns by 3 rows, so 11 and 4 are the first values past its edges. 80,25 is
  // a valid place on the screen but not within this window.
  for (const Case& c : {Case{0, 1}, Case{11, 1}, Case{1, 0}, Case{1, 4},
                        Case{-1, -1}, Case{80, 25}}) {
    console.MoveCursor(c.column, c.row);
    EXPECT_EQ(console.CursorColumn(), 10) << c.column << "," << c.row;
    EXPECT_EQ(console.CursorRow(), 3) << c.column << "," << c.row;
  }
}

TEST_F(ConsoleTest, ClearWindowBlanksItInTheCurrentColours) {
  FillScreen();
  const Screen before = Snapshot();
  console.SetTextColor(15);
  console.SetBackground(1);
  console.SetWindow(1, 1, 80, 7);
  // Moves the cursor to column 5, so the checks at the end show that the clear brought it back.
  console.WriteText("text");
  console.ClearWindow();
  for (int row = 1; row <= 7; ++row) {
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(console.At(column, row), (Cell{' ', {15, 1}}));
      // Includes column 80, which FillScreen never wrote: clearing a cell marks it just as writing
      // does.
      EXPECT_TRUE(console.Touched(column, row));
    }
  }
  const Screen after = Snapshot();
  for (std::size_t i = 7; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 1);
}

TEST_F(ConsoleTest, CellsKeepTheColoursTheyWereWrittenIn) {
  console.SetTextColor(17);  // out of range: only the low bits count
  console.SetBackground(9);
  // The text colour keeps four bits and the background three: 17 & 15 is 1 and 9 & 7 is 1.
  EXPECT_EQ(console.color(), (ColorPair{1, 1}));
  console.WriteText("a");
  console.SetTextColor(14);
  console.WriteText("b");
  console.SetBackground(0);
  console.WriteText("c");
  EXPECT_EQ(console.At(1, 1), (Cell{'a', {1, 1}}));
  EXPECT_EQ(console.At(2, 1), (Cell{'b', {14, 1}}));
  EXPECT_EQ(console.At(3, 1), (Cell{'c', {14, 0}}));
  EXPECT_EQ(console.At(4, 1), Cell{});
}

TEST_F(ConsoleTest, OnlyWrittenCellsAreTouched) {
  const std::uint64_t start = console.generation();
  console.MoveCursor(5, 2);
  console.WriteText("ab");
  EXPECT_GT(console.generation(), start);
  EXPECT_TRUE(console.Touched(5, 2));
  EXPECT_TRUE(console.Touched(6, 2));
  EXPECT_FALSE(console.Touched(4, 2));
  EXPECT_FALSE(console.Touched(7, 2));
  EXPECT_FALSE(console.Touched(5, 1));
  // A bell alone takes no cell.
  console.WriteText("\a");
  // After "ab" the cursor stands at column 7, the cell a glyph would have taken.
  EXPECT_FALSE(console.Touched(7, 2));
}

TEST_F(ConsoleTest, PauseShowsTheScreenBeforeWaiting) {
  class SyncWatch final : public Display {
   public:
    explicit SyncWatch(FakeClock& clock) : clock_(clock) {}
    void Sync(const Console&) override {
      // Notes how many sleeps the clock holds at this moment, which shows whether the sync came
      // before or after the wait.
      sleeps_before_sync.push_back(clock_.sleeps.size());  // pause: the console's own
    }
    std::vector<std::size_t> sleeps_before_sync;  // pause: counted at each sync

   private:
    FakeClock& clock_;
  };
  SyncWatch watch(clock);
  Console watched(&watch, clock);
  watched.Pause(200);
  watched.Pause(1000);
  watched.Finish();
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{  // pause: the console's own
                              std::chrono::milliseconds(200),
                              std::chrono::milliseconds(1000)}));
  // The first sync sees no sleep and the second sees one, so each pause shows the screen first.
  // Finish syncs after both and adds no sleep of its own.
  EXPECT_EQ(watch.sleeps_before_sync, (std::vector<std::size_t>{0, 1, 2}));  // pause: synced
}

TEST_F(ConsoleTest, WorksWithoutADisplay) {
  Console bare(nullptr, clock);
  bare.SetWindow(1, 25, 80, 25);
  // Passes through the bell, the row left and the change report, the places where a null display
  // has to be skipped. The one-row window then scrolls the text away.
  bare.WriteLine("\a\a\agone");
  bare.Pause(5);
  bare.Finish();
  EXPECT_EQ(bare.RowText(25), std::string(80, ' '));
  EXPECT_EQ(clock.sleeps.size(), 1u);  // pause: the console's own
}

TEST_F(ConsoleTest, DefaultDisplayHooksDoNothing) {
  // The base class has no pure virtual hooks, so it can serve as a display by itself.
  Display plain;
  Console with_plain(&plain, clock);
  with_plain.WriteLine("\aok");
  with_plain.Finish();
  EXPECT_EQ(with_plain.At(1, 1).ch, 'o');
  EXPECT_EQ(with_plain.CursorRow(), 2);
}

}  // namespace
}  // namespace kelbry
