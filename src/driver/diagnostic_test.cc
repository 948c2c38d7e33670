/*
 * Checks DiagnosticLine from two sides. A table fixes the exact line for chosen names, paths and
 * reasons, and a sweep over byte pairs checks that no control gets through, whatever the rest of
 * the line looks like. The same byte can come out differently by field: 0x94 is a glyph in the DOS
 * name but \x94 in the path.
 */
#include "driver/diagnostic.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbry {
namespace {

TEST(DiagnosticTest, ShowsNamePathAndReasonWithoutObeyingThem) {
  struct Case {
    std::string label;
    FileFailure failure;
    std::string line;
  };
  // The name with controls is built with an explicit length of 16 because it holds a NUL, at which
  // a plain literal would end.
  const Case cases[] = {
      {"plain", {"C:\\BBS\\NOPE\\LOGON.MSG", "/srv/bbs/NOPE", "no such directory"},
       "kelbry: C:\\BBS\\NOPE\\LOGON.MSG -> /srv/bbs/NOPE: no such directory"},
      {"controls in the name",
       {std::string("LO\x01GON\x1b[2J\x7f\0.MSG", 16), "x", "r"},
       "kelbry: LO\\x01GON\\x1B[2J\\x7F\\x00.MSG -> x: r"},
      {"code page 437 in the name", {"SCH\x94N\xC9\xCD", "x", "r"},
       "kelbry: SCH\xC3\xB6N\xE2\x95\x94\xE2\x95\x90 -> x: r"},
      {"UTF-8 in the path", {"X", "/home/j\xC3\xB6rg/\xE2\x82\xAC", "r"},
       "kelbry: X -> /home/j\xC3\xB6rg/\xE2\x82\xAC: r"},
      {"a DOS byte in the path is no UTF-8", {"SCH\x94N", "/bbs/SCH\x94N", "r"},
       "kelbry: SCH\xC3\xB6N -> /bbs/SCH\\x94N: r"},
      {"controls in the path", {"X", "/a\x1b]0;t\a\nb", "r"},
       "kelbry: X -> /a\\x1B]0;t\\x07\\x0Ab: r"},
      {"C1 control (CSI) in UTF-8", {"X", "/a\xC2\x9B" "2J", "r"},
       "kelbry: X -> /a\\xC2\\x9B2J: r"},
      {"direction override", {"X", "/a\xE2\x80\xAEgpj.exe", "r"},
       "kelbry: X -> /a\\xE2\\x80\\xAEgpj.exe: r"},
      {"overlong, surrogate and cut sequences", {"X", "\xC0\xAF|\xED\xA0\x80|\xE2\x82", "r"},
       "kelbry: X -> \\xC0\\xAF|\\xED\\xA0\\x80|\\xE2\\x82: r"},
      {"a reason is shown the same way", {"X", "y", "bad\x1b[31m"},
       "kelbry: X -> y: bad\\x1B[31m"},
      {"empty", {"", "", "r"}, "kelbry: \"\" -> \"\": r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DiagnosticLine(c.failure), c.line) << c.label;
  }
}

// No byte of any name, path or reason reaches the terminal as a control:
// no C0 byte, no DEL, no C1 control in its UTF-8 form.
TEST(DiagnosticTest, NoByteDrivesATerminal) {
  for (int first = 0; first < 256; ++first) {
    // After a first byte of 0xC2, the values 0x80 and 0x9B complete a C1 control, 0xA0 completes a
    // character just past that range, and 0x41 breaks the sequence.
    for (int second : {0x80, 0x9B, 0xA0, 0x41}) {
      const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
      const std::string line = DiagnosticLine({bytes, "/" + bytes, bytes});
      for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << first << " " << second;
        // The last byte has no successor; 0 stands for it and cannot match the range tested below.
        const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
        ASSERT_FALSE(byte == 0xC2 && next >= 0x80 && next <= 0x9F) << first << " " << second;
      }
    }
  }
}

}  // namespace
}  // namespace kelbry
