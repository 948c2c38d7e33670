/*
 * Writes text to a console shown through a log held in memory and compares the whole log with the
 * expected lines. One helper joins the captured stream, the log display and the console, and
 * finishes the console before the log is read. The cases turn on what becomes of a row:
 * overwritten in place, wrapped at column 80, scrolled away, or holding control bytes.
 */
#include "platform/dos/log_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/captured_stream.h"
#include "testing/fake_clock.h"

namespace kelbry {
namespace {

// A console shown through a log in memory.
class LoggedConsole {
 public:
  LoggedConsole() = default;
  // The log writes to this object's stream and the console points to this object's log, so a copy
  // would go on using the members of the one it was copied from.
  LoggedConsole(const LoggedConsole&) = delete;
  LoggedConsole& operator=(const LoggedConsole&) = delete;

  // What the log holds once the console has been shown.
  std::string Log() {
    console.Finish();
    return out_.Text();
  }

  // The message area, as the phases use it.
  void MessageArea() { console.SetWindow(1, 8, 80, 24); }

 private:
  // Members are built in this order: the log needs the stream's file, and the console needs the
  // log and the clock. That is why the public console is declared last.
  testing::CapturedStream out_;
  FakeClock clock_;
  LogDisplay log_{out_.file()};

 public:
  Console console{&log_, clock_};
};

class LogDisplayTest : public ::testing::Test {
 protected:
  LoggedConsole logged;
  Console& console = logged.console;
};

TEST_F(LogDisplayTest, ProgressOverwritesGiveOneLine) {
  logged.MessageArea();
  console.WriteText("Reading KELBRY.CFG ... ");
  // Stepping back after each one-character frame lets the next one, and at last the D of "Done!",
  // overwrite it. The cursor never leaves the row, so no frame is logged.
  for (char frame : std::string("\\\xB3/\xC4")) {
    console.WriteText(std::string(1, frame));
    console.MoveCursor(console.CursorColumn() - 1, console.CursorRow());
  }
  console.WriteLine("Done!");
  console.WriteText("Reading USER.LST ... ");
  EXPECT_EQ(logged.Log(), "Reading KELBRY.CFG ... Done!\n");
}

TEST_F(LogDisplayTest, RowsFilledByWrappingAreLogged) {
  console.SetWindow(1, 1, 80, 7);
  // 1 + 78 + 1 = 80 characters fill the row exactly, so it ends without a line end being written.
  console.WriteText("\xC9" + std::string(78, '\xCD') + "\xBB");
  console.WriteText("\xBA" + std::string(78, ' ') + "\xBA");
  std::string edge = "╔";
  for (int i = 0; i < 78; ++i) edge += "═";
  edge += "╗\n";
  EXPECT_EQ(logged.Log(), edge + "║" + std::string(78, ' ') + "║\n");
}

TEST(LogDisplayLinesTest, LinesAsTheyLeaveTheRow) {
  struct Case {
    std::string name;
    std::string text;  // written with WriteLine
    std::string log;
  };
  const Case cases[] = {
      {"empty line", "", "\n"},
      {"trailing blanks", "Done!   ", "Done!\n"},
      {"85 characters run on", std::string(85, 'w'), std::string(85, 'w') + "\n"},
      {"200 characters run on", std::string(200, 'r'), std::string(200, 'r') + "\n"},
      {"blanks at the wrap stay", std::string(79, 'a') + "  b", std::string(79, 'a') + "  b\n"},
      {"a bell at the wrap", std::string(80, 'a') + "\ab", std::string(81, 'a').replace(80, 1, "b") + "\n"},
      // Ending in the last column ends the line there, as on the screen.
      {"80 characters and a line end", std::string(80, 'e'),
       std::string(80, 'e') + "\n\n"},
      {"80 characters, a bell and a line end", std::string(80, 'e') + "\a",
       std::string(80, 'e') + "\n\n"},
      {"NUL is a blank", std::string("a\0b \0\0 \0", 8), "a b\n"},
      {"no control reaches the log", "\a\a\aBad\x1b[2J\tX\bY",
       "Bad←[2J○X◘Y\n"},
      {"CR returns within the row", "abcdef\rXY", "XYcdef\n"},
  };
  for (const Case& c : cases) {
    // A new console for each case, so that its log holds that case alone.
    LoggedConsole fresh;
    fresh.MessageArea();
    fresh.console.WriteLine(c.text);
    EXPECT_EQ(fresh.Log(), c.log) << c.name;
  }
}

TEST_F(LogDisplayTest, LongTextsStayOnOneLineWhereverTheyAreWritten) {
  // In the one-row status row every wrap scrolls the row away.
  console.SetWindow(1, 25, 80, 25);
  console.WriteLine("\a\a\a" + std::string(90, 's'));
  // After text already on the row, and shown as glyphs.
  logged.MessageArea();
  // These 23 characters leave room for 57 of the 70 that follow; the other 13 wrap.
  console.WriteText("Reading KELBRY.CFG ... ");
  console.WriteLine(std::string(70, 'm'));
  // CR and LF are shown as two glyphs here: 75 + 2 + 10 = 87 columns, so the row wraps after three
  // of the last ten.
  console.WriteGlyphs(std::string(75, 'g') + "\r\n" + std::string(10, 'g'));
  console.WriteLine("");
  console.WriteGlyphs(std::string(80, 'x'));
  console.WriteLine("");
  EXPECT_EQ(logged.Log(), std::string(90, 's') + "\n" + "Reading KELBRY.CFG ... " +
                              std::string(70, 'm') + "\n" + std::string(75, 'g') + "♪◙" +
                              std::string(10, 'g') + "\n" + std::string(80, 'x') + "\n\n");
}

TEST_F(LogDisplayTest, WholeLogOfSeveralPhasesHasOnlyTextAndLineEnds) {
  console.SetWindow(1, 25, 80, 25);
  console.WriteLine("status");
  logged.MessageArea();
  // 20 lines in a window of 17 rows (8 to 24), so the last ones scroll it.
  for (int i = 0; i < 20; ++i) {
    console.WriteLine("\a\a\aline " + std::to_string(i) + "\x1b");
  }
  const std::string log = logged.Log();
  std::string expected = "status\n";
  for (int i = 0; i < 20; ++i) expected += "line " + std::to_string(i) + "←\n";
  EXPECT_EQ(log, expected);
  for (char c : log) {
    // Without the cast, the UTF-8 bytes of the arrow would be negative where char is signed, and
    // fail the comparison.
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
  }
}

}  // namespace
}  // namespace kelbry
