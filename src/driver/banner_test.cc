/*
 * Checks the banner and the progress indicator against the fake console, cell by cell where colour
 * matters. The full banner is drawn once and its rows, colours, final window and pause are
 * compared; the row builders are then called directly for titles of other lengths. The progress
 * tests look at the frame written and at where the cursor is left, since the next text depends on
 * it.
 */
#include "driver/banner.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "driver/program.h"
#include "testing/fake_env.h"

namespace kelbry {
namespace {

using ::kelbry::testing::FakeEnv;

// An expected row from its parts. Appending to one string, where
// "literal" + std::string would insert in front, spares GCC 12 a false
// -Wrestrict alarm in optimized builds.
std::string Joined(std::initializer_list<std::string_view> parts) {
  // The views may point into temporaries, which live until the caller's full expression ends; the
  // result is a copy of its own.
  std::string row;
  for (std::string_view part : parts) row += part;
  return row;
}

TEST(BannerTest, NormalRunRowsByteForByte) {
  FakeEnv fake;
  ShowBanner(fake.console, ProgramTitle, ProgramName, HostVersion, ProgramVersion);
  EXPECT_EQ(fake.console.RowText(1), Joined({"\xC9", std::string(78, '\xCD'), "\xBB"}));
  // The frame takes one cell on each side: 1 + 8 + 25 + 45 + 1 = 80.
  EXPECT_EQ(fake.console.RowText(2), Joined({"\xBA", std::string(8, ' '),
                                             "KELBRY.EXE(c) Version 3.0", std::string(45, ' '),
                                             "\xBA"}));
  EXPECT_EQ(fake.console.RowText(3), Joined({"\xC7", std::string(78, '\xC4'), "\xB6"}));
  EXPECT_EQ(fake.console.RowText(4),
            Joined({"\xBA", std::string(20, ' '), "New User List Creator for K.V.R. v2.6e",
                    std::string(20, ' '), "\xBA"}));
  EXPECT_EQ(fake.console.RowText(5), Joined({"\xC8", std::string(78, '\xCD'), "\xBC"}));
  EXPECT_EQ(fake.console.RowText(6), std::string(80, ' '));
  for (int row = 1; row <= 25; ++row) {
    // The box is five rows high, but its colours also cover the blank row 6.
    ColorPair expected = row <= 6 ? ColorPair{15, 1} : ColorPair{15, 0};
    for (int column = 1; column <= 80; ++column) {
      // ASSERT stops at the first wrong cell; EXPECT could report up to 2000.
      ASSERT_EQ(fake.console.At(column, row).color, expected) << column << "," << row;
    }
  }
  // The status row is current, white on black, cursor in its column 1.
  EXPECT_EQ(fake.console.window().top, 25);
  EXPECT_EQ(fake.console.window().bottom, 25);
  EXPECT_EQ(fake.console.color(), (ColorPair{15, 0}));
  EXPECT_EQ(fake.console.ScreenColumn(), 1);
  EXPECT_EQ(fake.clock.sleeps,  // pause: the banner's own
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)}));
}

TEST(BannerTest, TitleCentringPutsOddBlankFirst) {
  struct Case {
    std::string title;
    std::size_t before, after;
  };
  // The inside of the box is 78 cells wide. A joined title of 37 characters leaves 41 blanks, 21
  // before and 20 after.
  const Case cases[] = {
      {"New User List Creator", 20, 20},       // 38 characters joined
      {"Program Status for KELBRY", 18, 18},   // 42
      {"New User List Creato", 21, 20},        // 37
      {std::string(65, 'x'), 0, 0},            // 78: unchanged
  };
  for (const Case& c : cases) {
    std::string row = BannerTitleRow(c.title, "2.6e");
    std::string joined = c.title + " for K.V.R. v2.6e";
    EXPECT_EQ(row, Joined({"\xBA", std::string(c.before, ' '), joined,
                           std::string(c.after, ' '), "\xBA"}))
        << c.title;
  }
  // Alignment never cuts.
  EXPECT_EQ(BannerTitleRow(std::string(70, 'x'), "2.6e").size(), 89u);
  EXPECT_EQ(BannerProgramRow("ALONGPROGRAMNAME", "3.0").size(), 88u);
}

TEST(BannerTest, ProgressTurnsClockwiseInOneCell) {
  FakeEnv fake;
  fake.console.WriteText("Reading ... ");
  const char frames[] = {'\\', '\xB3', '/', '\xC4', '\\'};
  // Starts at 1, as a counter does that is raised before it is shown. Frame 4 is 4 mod 4 = 0, the
  // horizontal bar, and frame 5 repeats frame 1.
  for (std::uint32_t n = 1; n <= 5; ++n) {
    ShowProgress(fake.console, n);
    EXPECT_EQ(static_cast<char>(fake.console.At(13, 1).ch), frames[n - 1]) << n;
    EXPECT_EQ(fake.console.CursorColumn(), 13);
  }
  // The cursor still stands on the frame in column 13, so the "D" replaces it.
  fake.console.WriteText("Done!");
  EXPECT_EQ(fake.Row(1), "Reading ... Done!");
}

TEST(BannerTest, ProgressInLastColumnStaysWhereTheWrapPutIt) {
  FakeEnv fake;
  fake.console.SetWindow(1, 8, 80, 24);
  // Cursor positions count from the window's corner: row 1 here is screen row 8.
  fake.console.MoveCursor(80, 1);
  ShowProgress(fake.console, 2);
  EXPECT_EQ(fake.console.At(80, 8).ch, 0xB3);
  EXPECT_EQ(fake.console.CursorColumn(), 1);
  EXPECT_EQ(fake.console.CursorRow(), 2);
}

}  // namespace
}  // namespace kelbry
