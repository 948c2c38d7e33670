/*
 * Checks the translated text, then that no foreign control sequence gets through, then the pauses.
 * Tables cover Translate for single inputs, and a sweep over byte pairs after an ESC tests the
 * rule that only colour and the screen clear pass. The pause tests record what the sink had
 * received at each call of the hook, which shows the order of delivery as well as the final text.
 */
#include "kelbry-view/view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelbry {
namespace {

// UTF-8 of the glyphs the tests meet, spelled out apart from the table.
constexpr const char* kEscGlyph = "\u2190";  // 0x1B, left arrow
// What one screen clear becomes on a terminal; WithoutClears removes the two sequences as a unit.
constexpr const char* kClearHome = "\x1b[2J\x1b[H";

struct Case {
  const char* name;
  std::string listing;
  bool terminal;
  std::string expected;
};

TEST(TranslateTest, Table) {
  // Some literals are split, as in "\x9B" "2J", because a hex escape would take in the digit after
  // it. The one with a NUL gives its length, or it would end there.
  const Case cases[] = {
      {"frame line", "       \xC9\xCD\xCD\xBB\r\n", false,
       "       \u2554\u2550\u2550\u2557\n"},
      {"every frame character", "\xC9\xCD\xBB\xC7\xC4\xB6\xBA\xC8\xBC", false,
       "\u2554\u2550\u2557\u255F\u2500\u2562\u2551\u255A\u255D"},
      {"text and accents", "Caf\x82 M\x81ller", false,
       "Caf\u00E9 M\u00FCller"},
      {"C1 byte as a glyph", "\x9B" "2J", false, "\u00A2" "2J"},
      {"colour passes, reset added", "\x1b[0;1;37;44mHi\x1b[0m", false,
       "\x1b[0;1;37;44mHi\x1b[0m\x1b[0m"},
      {"blinking colour", "\x1b[0;5;1;33;44mX", true,
       "\x1b[0;5;1;33;44mX\x1b[0m"},
      {"empty colour sequence", "\x1b[mX", false, "\x1b[mX\x1b[0m"},
      {"screen clear on a terminal", "\x1b[2J\r\nA", true,
       std::string(kClearHome) + "\nA"},
      {"screen clear elsewhere", "\x1b[2J\r\nA", false, "\nA"},
      {"window title", "\x1b]0;title\x07!", false,
       std::string(kEscGlyph) + "]0;title\u2022!"},
      {"status report", "\x1b[5n", true, std::string(kEscGlyph) + "[5n"},
      {"cursor move", "\x1b[2;5H", true, std::string(kEscGlyph) + "[2;5H"},
      {"other erase", "\x1b[3J", true, std::string(kEscGlyph) + "[3J"},
      {"private mode", "\x1b[?25l", true, std::string(kEscGlyph) + "[?25l"},
      {"intermediate byte", "\x1b[1 q", true, std::string(kEscGlyph) + "[1 q"},
      {"colon colour", "\x1b[38:5:1m", true,
       std::string(kEscGlyph) + "[38:5:1m"},
      {"unfinished sequence", "\x1b[12", true, std::string(kEscGlyph) + "[12"},
      {"lone escape", "a\x1b", true, std::string("a") + kEscGlyph},
      {"escape before a line end", "\x1b\r\n", true,
       std::string(kEscGlyph) + "\n"},
      {"CR LF", "a\r\nb\r\n", false, "a\nb\n"},
      {"lone CR", "a\rb", false, "a\u266Ab"},
      {"CR before CR LF", "a\r\r\n", false, "a\u266A\n"},
      {"lone LF", "a\nb", false, "a\nb"},
      {"other controls", std::string("\x07\x08\x00\x7F", 4), false,
       "\u2022\u25D8 \u2302"},
      {"0x10 inside a line", "a\x10\r\n", false, "a\u25BA\n"},
      {"0x10 before text", "\x10x\r\n", false, "\u25BAx\n"},
      {"two 0x10", "\x10\x10\r\n", false, "\u25BA\u25BA\n"},
      {"0x10 after a clear", "\x1b[2J\x10\r\n", false, "\u25BA\n"},
      {"pause lines dropped", "\x10\r\na\r\n\x10\r\nb\r\n\x10\r\n", true,
       "a\nb\n"},
      {"pause line at the end", "a\r\n\x10", true, "a\n"},
      {"pause line ended by LF", "a\n\x10\nb", true, "a\nb"},
      {"0x1A ends the text", "a\r\n\x1A\x1b[0mb", false, "a\n"},
  };
  // Translate gets no hook here, so pause lines are skipped without a trace.
  for (const Case& c : cases) {
    EXPECT_EQ(Translate(c.listing, c.terminal), c.expected) << c.name;
  }
}

// True when `text` holds no control character but line ends and ESCs,
// and every ESC starts a numeric colour sequence.
bool OnlyColourEscapes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes from 0x80 up would be negative and count as
    // below 0x20.
    const auto byte = static_cast<unsigned char>(text[i]);
    // A CR fails here too, since line ends must come out as '\n' alone.
    if (byte < 0x20 && byte != '\n' && byte != 0x1b) return false;
    if (byte == 0x7F) return false;
    // U+0080 to U+009F, the C1 controls, in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      return false;
    }
    if (byte != 0x1b) continue;
    std::size_t j = i + 1;
    if (j >= text.size() || text[j] != '[') return false;
    ++j;
    // May pass over nothing: the empty form "\x1b[m" is a colour sequence as well.
    while (j < text.size() && (text[j] == ';' || (text[j] >= '0' &&
                                                  text[j] <= '9'))) {
      ++j;
    }
    // Running out of text before the 'm' counts as a failure, since a terminal would go on reading
    // the sequence from whatever came next.
    if (j >= text.size() || text[j] != 'm') return false;
  }
  return true;
}

std::string WithoutClears(std::string text) {
  // Searches from the start after each removal; the text gets shorter every time, so the loop
  // ends.
  for (std::size_t at; (at = text.find(kClearHome)) != std::string::npos;) {
    text.erase(at, std::string_view(kClearHome).size());
  }
  return text;
}

// Whatever follows an ESC, nothing but colour and the screen clear may
// reach the terminal.
TEST(TranslateTest, NoOtherSequenceReachesTheTerminal) {
  for (int first = 0; first < 256; ++first) {
    // Built from a list of characters, not a C string, so the length stays 2 when `first` is 0.
    const std::string lone = {'\x1b', static_cast<char>(first)};
    ASSERT_TRUE(OnlyColourEscapes(Translate(lone, false))) << first;
    for (int second = 0; second < 256; ++second) {
      // The closing 'm' gives each pair the chance to pass as a colour: '3' and '1' make
      // "\x1b[31m", which may go through, while '?' and '5' must come out with the ESC as a glyph.
      // '2' and 'J' make the screen clear, followed by a plain 'm'.
      const std::string listing = {'\x1b', '[', static_cast<char>(first),
                                   static_cast<char>(second), 'm'};
      for (const bool terminal : {false, true}) {
        const std::string shown = WithoutClears(Translate(listing, terminal));
        // ASSERT stops at the first failure; the loops make 256 * 256 * 2 = 131072 checks, and a
        // broken rule could fail a great many of them.
        ASSERT_TRUE(OnlyColourEscapes(shown))
            << first << " " << second << " " << terminal;
      }
    }
  }
}

// Runs the listing through ViewListing, noting what had been delivered at
// each pause; the hook answers from `answers` (true once those run out).
struct PauseRun {
  // One entry for each call of the hook, holding all the text delivered up to then, not just the
  // part since the last pause.
  std::vector<std::string> shown_at_pause;
  std::string shown;
  // What ViewListing returned: false after a quit.
  bool finished = false;
};

PauseRun RunWithPauses(std::string_view listing,
                       std::vector<bool> answers = {}) {
  PauseRun run;
  run.finished = ViewListing(
      listing, true, [&run](std::string_view piece) { run.shown += piece; },
      [&run, &answers] {
        // Taken inside the hook, so text still held back in ViewListing's buffer would be missing
        // from the entry.
        run.shown_at_pause.push_back(run.shown);
        // The entry just added counts, so the first call has size 1 and reads answer 0.
        const std::size_t call = run.shown_at_pause.size() - 1;
        return call < answers.size() ? answers[call] : true;
      });
  return run;
}

TEST(ViewListingTest, EachPauseLineCallsTheHookOnceAfterTheTextBefore) {
  struct PauseCase {
    const char* name;
    std::string listing;
    std::vector<std::string> shown_at_pause;
    std::string shown;
  };
  // Entries build up: with two pauses the first is "A\n" and the second "A\nB\n". A pause with
  // nothing before it gives an empty entry.
  const PauseCase cases[] = {
      {"two pauses", "A\r\n\x10\r\nB\r\n\x10\r\n", {"A\n", "A\nB\n"},
       "A\nB\n"},
      {"pause first", "\x10\r\nA", {""}, "A"},
      {"pause at the end", "A\r\n\x10", {"A\n"}, "A\n"},
      {"pauses in a row", "\x10\r\n\x10\n", {"", ""}, ""},
      {"0x10 with text is no pause", "A\x10\r\n\x10 \r\n", {},
       "A\u25BA\n\u25BA \n"},
  };
  for (const PauseCase& c : cases) {
    const PauseRun run = RunWithPauses(c.listing);
    // Comparing whole vectors also checks the number of calls; the last case expects none.
    EXPECT_EQ(run.shown_at_pause, c.shown_at_pause) << c.name;
    EXPECT_EQ(run.shown, c.shown) << c.name;
    EXPECT_TRUE(run.finished) << c.name;
  }
}

TEST(ViewListingTest, QuitAtAPauseStopsTheListing) {
  // The first pause is answered with true and the second with false, so B is shown and C is not.
  const PauseRun plain =
      RunWithPauses("A\r\n\x10\r\nB\r\n\x10\r\nC", {true, false});
  EXPECT_FALSE(plain.finished);
  EXPECT_EQ(plain.shown_at_pause.size(), 2u);
  EXPECT_EQ(plain.shown, "A\nB\n");

  // Colours in force are still reset.
  const PauseRun coloured =
      RunWithPauses("\x1b[0;37;40mA\r\n\x10\r\nB\r\n\x10\r\n", {false});
  EXPECT_FALSE(coloured.finished);
  EXPECT_EQ(coloured.shown_at_pause.size(), 1u);
  // The text before the pause was already delivered, so the reset arrives as a piece of its own
  // after the hook has said no.
  EXPECT_EQ(coloured.shown, "\x1b[0;37;40mA\n\x1b[0m");
}

}  // namespace
}  // namespace kelbry
