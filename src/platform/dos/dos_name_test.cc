/*
 * Runs CheckDosName over names it must pass and names it must refuse, then tries the smaller
 * helpers one by one: device names, splitting, drive prefixes, case folding and control bytes.
 * Refusals are compared with kPathNotFound itself, since CheckDosName returns no other error code.
 * The UTF-16 conversion comes last, with bytes above 0x7F among its input.
 */
#include "platform/dos/dos_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"

namespace kelbry {
namespace {

TEST(DosNameTest, PlainDosFormsPass) {
  // Several names come close to a refusal: COM10 has five characters where a port has four, NULL
  // and AUXFILE are longer than the device names they begin with, and "." and ".." are whole
  // components, which the trailing-dot rule skips.
  for (std::string name : std::initializer_list<std::string>{
           "STATUS.DAT", "C:\\KVR\\STATUS.DAT", "c:/kvr/users/USER.LST", "\\KVR\\OUT\\LOGON.MSG",
           "K:OUT\\LOGON.CLR", "..\\KVR\\.\\X.DAT", "DELETE.ME", "CONFIG.SYS", "COMPANY.DAT",
           "NULL", "COM10", "LPT", "AUXFILE.TXT", std::string("CAF\x82.DAT"), "K:\\OUT\\",
           "A B.C"}) {
    EXPECT_EQ(CheckDosName(name), dos::kOk) << name;
  }
}

TEST(DosNameTest, FormsDosNeverHadAreRefusedAsPathNotFound) {
  // "1:" is no drive prefix, so its colon stays in the rest and is found there; "KVR." before a
  // separator shows that directories are held to the trailing-dot rule too.
  for (std::string name : std::initializer_list<std::string>{
           "\\\\server\\share\\STATUS.DAT", "//server/share/STATUS.DAT", "\\\\?\\C:\\KVR\\X.DAT",
           "\\\\.\\C:\\X.DAT", "\\\\.\\pipe\\x", "C:\\KVR\\USER.LST:hidden", "USER.LST::$DATA",
           "1:\\X.DAT", "KVR\\X.DAT.", "KVR.\\X.DAT", "KVR \\X.DAT", "X.DAT ", "X...", "X*.DAT",
           "X?.DAT", "A<B", "A>B", "A|B", "A\"B"}) {
    EXPECT_EQ(CheckDosName(name), dos::kPathNotFound) << name;
  }
}

TEST(DosNameTest, ControlBytesAreRefusedWherever) {
  for (int byte = 0; byte < 0x20; ++byte) {
    const char c = static_cast<char>(byte);
    // std::string(1, c) keeps byte 0 in the name, where a plain C string would end at it.
    for (std::string name : std::initializer_list<std::string>{
             std::string(1, c) + "X.DAT", "C:\\KVR" + std::string(1, c) + "\\X",
             "X.DA" + std::string(1, c)}) {
      EXPECT_EQ(CheckDosName(name), dos::kPathNotFound) << "byte " << byte;
    }
  }
}

TEST(DosNameTest, DeviceNamesWithOrWithoutExtensionAnyCaseAnyPlace) {
  for (std::string device : std::initializer_list<std::string>{
           "NUL", "nul", "Con", "PRN", "AUX", "COM1", "com9", "COM0", "LPT1", "lpt9", "CONIN$",
           "CONOUT$", "CLOCK$", std::string("COM\xFD"), std::string("LPT\xFD")}) {
    // Each component is compared up to its first dot, so NUL.MSG.CLR is refused, and so is NUL
    // used as a directory.
    for (std::string name : std::initializer_list<std::string>{
             device, device + ".TXT", device + ".MSG.CLR", "C:\\KVR\\" + device, device + "\\X.DAT",
             "OUT/" + device + ".CLR", device + " .TXT"}) {
      EXPECT_TRUE(CheckDosName(name) == dos::kPathNotFound) << name;
    }
  }
  EXPECT_FALSE(IsDeviceName("NULL"));
  EXPECT_FALSE(IsDeviceName("COMA"));
  EXPECT_FALSE(IsDeviceName("XNUL"));
}

TEST(DosNameTest, ComponentsLeaveOutEmptyOnesEitherSeparator) {
  using Parts = std::vector<std::string_view>;
  EXPECT_EQ(DosNameComponents("KVR\\OUT/LOGON.MSG"), (Parts{"KVR", "OUT", "LOGON.MSG"}));
  EXPECT_EQ(DosNameComponents("\\\\KVR//X.DAT\\"), (Parts{"KVR", "X.DAT"}));
  EXPECT_EQ(DosNameComponents("..\\.\\X"), (Parts{"..", ".", "X"}));
  EXPECT_TRUE(DosNameComponents("").empty());
  EXPECT_TRUE(DosNameComponents("\\/").empty());
}

TEST(DosNameTest, DrivePrefixIsAnAsciiLetterAndAColon) {
  EXPECT_TRUE(HasDrivePrefix("C:"));
  EXPECT_TRUE(HasDrivePrefix("k:OUT"));
  EXPECT_FALSE(HasDrivePrefix("1:\\X"));
  EXPECT_FALSE(HasDrivePrefix("\x8E:X"));
  EXPECT_FALSE(HasDrivePrefix("C"));
  EXPECT_FALSE(HasDrivePrefix("CX:"));
}

TEST(DosNameTest, OnlyAsciiLettersFoldCase) {
  EXPECT_TRUE(SameIgnoringAsciiCase("user.lst", "USER.LST"));
  EXPECT_TRUE(SameIgnoringAsciiCase("Con", "cON"));
  EXPECT_FALSE(SameIgnoringAsciiCase("\x84", "\x8E"));  // CP437's lower and upper A-umlaut
  // These two are 0x20 apart, as the two cases of a letter are, so folding by that bit alone would
  // match them.
  EXPECT_FALSE(SameIgnoringAsciiCase("[", "{"));
  EXPECT_FALSE(SameIgnoringAsciiCase("USER", "USER.LST"));
}

TEST(DosNameTest, ControlBytesAreThoseBelowTheBlank) {
  EXPECT_TRUE(HasControlByte(std::string_view("X\0Y", 3)));
  EXPECT_TRUE(HasControlByte("X\x1F"));
  // Where char is signed, 0xFF is -1 and would count as below 0x20 but for the cast to unsigned
  // char in IsControlByte.
  EXPECT_FALSE(HasControlByte("X \x7F\xFF"));
}

TEST(DosNameTest, Utf16IsTheCp437GlyphsWithBackslashes) {
  EXPECT_EQ(DosNameToUtf16("C:/KVR\\CAF\x82.DAT"), u"C:\\KVR\\CAF\u00E9.DAT");
  EXPECT_EQ(DosNameToUtf16("\x8E\x94\x81\xA4\xE1"), u"\u00C4\u00F6\u00FC\u00F1\u00DF");
}

}  // namespace
}  // namespace kelbry
