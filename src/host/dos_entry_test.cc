#include "host/dos_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbry {
namespace {

// Each system's spelling of a pair of names, and whether DOS takes them
// for one name.
TEST(DosEntryTest, NamesFoldAsDosFoldsCodePage437) {
  struct Case {
    std::string a;
    std::string b;
    NameForm form;
    bool same;
  };
  const Case cases[] = {
      {"LOGON.MSG", "logon.msg", NameForm::kDosBytes, true},
      {"LOGON.MSG", "LOGON.MS", NameForm::kDosBytes, false},
      {"\x81" "BER", "\x9A" "BER", NameForm::kDosBytes, true},     // ü, Ü
      {"CAF\x82", "CAFE", NameForm::kDosBytes, true},              // é has no capital but E
      {"CAF\x82", "CAF\x90", NameForm::kDosBytes, false},          // É is another letter
      {"\xA4" "O", "\xA5" "O", NameForm::kDosBytes, true},         // ñ, Ñ
      {"\x84", "\x8E", NameForm::kDosBytes, true},                 // ä, Ä
      {"\x84", "A", NameForm::kDosBytes, false},
      {"\xE1", "\xE1", NameForm::kDosBytes, true},                 // ß: no case
      {"[", "{", NameForm::kDosBytes, false},
      {"caf\xC3\xA9", "CAFE", NameForm::kUtf8Glyphs, true},        // é
      {"\xC3\xBC" "ber", "\xC3\x9C" "BER", NameForm::kUtf8Glyphs, true},  // ü, Ü
      {"\xC3\xA4", "\xC3\xA5", NameForm::kUtf8Glyphs, false},      // ä, å
      {"\xC3\xA0", "\xC3\xA1", NameForm::kUtf8Glyphs, true},       // à, á: both A
      {"\xC3\x80", "A", NameForm::kUtf8Glyphs, false},             // À: not of the code page
      {"\xC3\x80", "\xC3\x80", NameForm::kUtf8Glyphs, true},
      {"\xC4\x80", "\xC3\x87", NameForm::kUtf8Glyphs, false},      // Ā, Ç
      {"\xC3\xA4", "\x84", NameForm::kDosBytes, false},            // bytes are not glyphs
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameDosName(c.a, c.b, c.form), c.same) << ::testing::PrintToString(c.a) << " "
                                                     << ::testing::PrintToString(c.b);
    EXPECT_EQ(DosFolded(c.a, c.form) == DosFolded(c.b, c.form), c.same);
  }
  EXPECT_TRUE(SameDosEntry({{1, 2, 0}, "logon.msg"}, {{1, 2, 0}, "LOGON.MSG"}, NameForm::kDosBytes));
  EXPECT_FALSE(SameDosEntry({{1, 3, 0}, "LOGON.MSG"}, {{1, 2, 0}, "LOGON.MSG"}, NameForm::kDosBytes));
}

}  // namespace
}  // namespace kelbry
