/*
 * Checks the exact bytes that bring a terminal up to date with a console. Most tests leave the
 * console without a display and call Repaint themselves, so that each call returns just the
 * difference from the one before; the last two attach the display and read what reached the
 * stream. A small parser separates control sequences from glyph text, which lets a test check
 * either on its own and notice stray control bytes.
 */
#include "platform/dos/terminal_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/cp437.h"
#include "testing/captured_stream.h"
#include "testing/fake_clock.h"

namespace kelbry {
namespace {

// Terminal output split into its control sequences and the glyph text
// between them.
struct Painted {
  std::string glyphs;
  std::vector<std::string> sequences;
  bool only_csi = true;  // no control byte outside "ESC [ ... final"
};

// Takes ESC, "[", any bytes from 0x20 to 0x3F and a final byte from 0x40 to 0x7E as one sequence;
// the rest is glyph text. "\x1b[3;5Hab" gives the sequence "\x1b[3;5H" and the glyphs "ab".
Painted Split(std::string_view out) {
  Painted painted;
  std::size_t i = 0;
  while (i < out.size()) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte != 0x1B) {
      if (byte < 0x20 || byte == 0x7F) painted.only_csi = false;
      painted.glyphs += out[i++];
      continue;
    }
    std::size_t end = i + 1;
    if (end >= out.size() || out[end] != '[') {
      painted.only_csi = false;
      // A lone ESC is dropped, and the byte after it is read as ordinary text.
      ++i;
      continue;
    }
    // The "[" must be stepped over first: it lies in the range of final bytes itself and would end
    // the sequence at once.
    ++end;
    while (end < out.size() && out[end] >= 0x20 && out[end] < 0x40) ++end;
    if (end >= out.size() || out[end] < 0x40 || out[end] > 0x7E) {
      // The output stops inside a sequence or holds a byte that cannot belong to one; the rest is
      // not split.
      painted.only_csi = false;
      break;
    }
    painted.sequences.emplace_back(out.substr(i, end + 1 - i));
    i = end + 1;
  }
  return painted;
}

int CountOf(const std::vector<std::string>& sequences, char final_byte) {
  int count = 0;
  // back() is valid because Split stores no sequence shorter than ESC, "[" and a final byte.
  for (const std::string& s : sequences) count += s.back() == final_byte;
  return count;
}

class TerminalDisplayTest : public ::testing::Test {
 protected:
  // Everything written to the terminal so far.
  std::string Output() { return out_.Text(); }

 private:
  // Declared ahead of the terminal, which takes this stream's file when it is built.
  testing::CapturedStream out_;

 protected:
  FakeClock clock;
  TerminalDisplay terminal{out_.file()};
  // Not attached: the tests call Repaint themselves.
  Console console{nullptr, clock};
};

TEST_F(TerminalDisplayTest, DataBytesNeverReachTheTerminalAsControls) {
  console.MoveCursor(10, 12);
  // The explicit length carries the string past its NUL, and the split literal keeps "31" from
  // being read as more hex digits of \x9b.
  const std::string name("Evil\x1b[2J\x00\x08\x9b" "31m", 13);
  console.WriteText(name);
  const std::string out = terminal.Repaint(console);
  const Painted painted = Split(out);
  EXPECT_TRUE(painted.only_csi) << out;
  EXPECT_EQ(painted.glyphs, Cp437ToUtf8(name));
  EXPECT_NE(painted.glyphs.find("\xE2\x86\x90[2J"), std::string::npos);
  // The data's own "[2J" and "[31m" stay text: the only erase or colour
  // sequences are the display's.
  EXPECT_EQ(CountOf(painted.sequences, 'J'), 0);
}

TEST_F(TerminalDisplayTest, PaintsOnlyTouchedCellsAndOnlyOnce) {
  console.MoveCursor(5, 3);
  console.WriteText("ab");
  EXPECT_EQ(terminal.Repaint(console),
            "\x1b[?25l\x1b[3;5Hab\x1b[3;7H\x1b[?25h");
  // Nothing changed: only the cursor is placed again.
  EXPECT_EQ(terminal.Repaint(console), "\x1b[3;7H\x1b[?25h");
  // The same glyph again is no change either.
  console.MoveCursor(6, 3);
  // The cell is written again with the same character and colours, so it equals what the terminal
  // is known to show and is skipped.
  console.WriteText("b");
  EXPECT_EQ(Split(terminal.Repaint(console)).glyphs, "");
}

TEST_F(TerminalDisplayTest, RepaintsOnlyTheCellThatChanged) {
  console.WriteText(std::string(80 * 3, 'x'));
  EXPECT_EQ(Split(terminal.Repaint(console)).glyphs,
            std::string(80 * 3, 'x'));
  console.MoveCursor(40, 2);
  console.WriteText("\xC9");
  const Painted painted = Split(terminal.Repaint(console));
  EXPECT_EQ(painted.glyphs, "╔");
  EXPECT_EQ(painted.sequences,
            (std::vector<std::string>{"\x1b[?25l", "\x1b[2;40H", "\x1b[2;41H",
                                      "\x1b[?25h"}));
}

TEST_F(TerminalDisplayTest, MovesOnlyWhereCellsAreNotAdjacent) {
  // After column 80 the terminal's cursor is taken as unknown, so row 2 needs a move of its own
  // although its cells come next.
  console.WriteText(std::string(82, 'r'));  // row 1 whole, two on row 2
  console.MoveCursor(10, 5);
  console.WriteText("s");
  const Painted painted = Split(terminal.Repaint(console));
  EXPECT_EQ(painted.sequences,
            (std::vector<std::string>{"\x1b[?25l", "\x1b[1;1H", "\x1b[2;1H",
                                      "\x1b[5;10H", "\x1b[5;11H",
                                      "\x1b[?25h"}));
}

TEST_F(TerminalDisplayTest, MapsPcColoursToAnsi) {
  // Text colours 0-15 in PC order, then the SGR parameter each becomes.
  const int text_sgr[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                            90, 94, 92, 96, 91, 95, 93, 97};
  const int back_sgr[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int color = 0; color < 16; ++color) {
    // For colour 9 the background is 1: text 90 + 4 = 94, back 40 + 4 = 44.
    const int back = color % 8;
    console.SetTextColor(color);
    console.SetBackground(back);
    console.MoveCursor(1, 1);
    // The character stays the same from round to round; the cell is painted again because its
    // colours differ.
    console.WriteText("C");
    const std::string sgr = "\x1b[" + std::to_string(text_sgr[color]) + ";" +
                            std::to_string(back_sgr[back]) + "m";
    const Painted painted = Split(terminal.Repaint(console));
    EXPECT_EQ(painted.sequences,
              (std::vector<std::string>{"\x1b[?25l", "\x1b[1;1H", sgr,
                                        "\x1b[0m", "\x1b[1;2H", "\x1b[?25h"}))
        << color;
  }
}

TEST_F(TerminalDisplayTest, SetsColoursOnlyWhenTheyChange) {
  console.WriteText("plain");  // the terminal's own colours: no SGR
  console.SetTextColor(15);
  console.SetBackground(1);
  console.WriteText("one");
  console.SetTextColor(14);
  console.WriteText("two");
  const std::string out = terminal.Repaint(console);
  // 5 + 3 + 3 = 11 characters leave the cursor in column 12. The reset comes before the last move
  // because the next paint assumes the terminal's own colours.
  EXPECT_EQ(out,
            "\x1b[?25l\x1b[1;1Hplain\x1b[97;44mone\x1b[93;44mtwo\x1b[0m"
            "\x1b[1;12H\x1b[?25h");
}

TEST_F(TerminalDisplayTest, ScrolledCellsAreRepaintedWhereTheyDiffer) {
  console.SetWindow(1, 1, 80, 2);
  console.ClearWindow();
  console.WriteText("same\r\nsame");
  EXPECT_EQ(Split(terminal.Repaint(console)).glyphs.size(), 160u);
  // The scroll moves the second "same" to row 1. On row 2 four cells differ, the fourth being the
  // blank that replaces the "e".
  console.WriteText("\r\nnew");
  // Row 1 still reads "same"; on row 2 "same" became "new".
  EXPECT_EQ(Split(terminal.Repaint(console)).glyphs, "new ");
}

// Cells that scrolling brought into the window belong to the program now.
TEST_F(TerminalDisplayTest, ScrollingPaintsTheWholeWindow) {
  console.SetWindow(1, 24, 80, 25);
  // The second line end scrolls: "b" moves up to row 24 and row 25 turns blank, so 1 + 79 + 80
  // cells are painted.
  console.WriteText("a\r\nb\r\n");
  EXPECT_EQ(Split(terminal.Repaint(console)).glyphs,
            "b" + std::string(79 + 80, ' '));
}

TEST_F(TerminalDisplayTest, SyncRingsTheBellAfterTheText) {
  Console shown(&terminal, clock);
  shown.SetTextColor(15);
  shown.SetBackground(0);
  shown.WriteLine("\a\a\aCannot read");
  shown.Pause(2000);
  const std::string out = Output();
  // Three beeps, after the text they came with.
  const std::size_t bell = out.find("\a\a\a");
  ASSERT_NE(bell, std::string::npos);
  EXPECT_EQ(out.find('\a', bell + 3), std::string::npos);
  EXPECT_LT(out.find("read"), bell);
  // The three bells are cut out first, since Split would count them as stray control bytes.
  const Painted painted = Split(out.substr(0, bell) + out.substr(bell + 3));
  EXPECT_TRUE(painted.only_csi);
  EXPECT_EQ(painted.glyphs, "Cannot read");
  EXPECT_EQ(clock.sleeps.size(), 1u);  // pause: the console's own
}

TEST_F(TerminalDisplayTest, EndLeavesTheCursorOnTheConsoles) {
  Console shown(&terminal, clock);
  shown.SetBackground(1);
  shown.SetWindow(1, 8, 80, 24);
  shown.WriteLine("Done!");
  terminal.End(shown);
  const std::string out = Output();
  // The window starts at screen row 8, so the line end after "Done!" puts the cursor on screen row
  // 9, column 1.
  const std::string tail = "\x1b[0m\x1b[9;1H\x1b[?25h";
  // A shorter output would make the subtraction below wrap round, and substr would throw.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_EQ(Split(out).glyphs, "Done!");
}

}  // namespace
}  // namespace kelbry
