/*
 * Checks which user records reach the scratch file, and how the scan ends when a file operation
 * fails. Most tests build a USER.LST in a fake file system, run ScanUsers through FakeEnv::Ends
 * and compare the whole of DELETE.ME with the expected lines. The ScanBlock tests hand over
 * encoded records directly and carry the count from call to call, which lets them start it near
 * its wrap. A record is written when its number equals its place in the file and its first-call
 * date falls in the window, so the test data has to keep numbers and places in step.
 */
#include "host/scan_users.h"

#include <gtest/gtest.h>

#include "testing/board.h"
#include "testing/fake_env.h"
#include "testing/open_output.h"

namespace kelbry {
namespace {

using ::kelbry::testing::FakeEnv;
using ::kelbry::testing::User;
using ::kelbry::testing::UserFile;

// ScanUsers appends USER.LST to the directories of the status record with nothing between, so
// these names must match the default board's two directories, trailing backslash included.
constexpr char kUsers[] = "C:\\KVR\\USERS\\USER.LST";
constexpr char kFallbackUsers[] = "C:\\KVR\\BACKUP\\USER.LST";

// The record is decoded from a default status file, so no STATUS.DAT has to be read first. LogDays
// keeps its default, under which the first test expects a call seven days back to count and one
// eight days back not to.
struct ScanUsersTest : ::testing::Test {
  FakeEnv fake;  // today is 12/22/26
  ShareState share;
  StatusRecord status = DecodeStatusRecord(testing::StatusFile({}));
  ListConfig config;

  // The scan takes today from the config and not from the clock, so it has to be set here.
  ScanUsersTest() { config.Today = "12/22/26"; }

  std::optional<int> Scan() {
    return fake.Ends([&] { ScanUsers(fake.env, share, status, config); });
  }
  std::string Scratch() const { return fake.files.Contents("DELETE.ME"); }
};

// The expected form of one scratch line: five fields parted by the byte 0x10 and closed by CR LF.
// Number and baud are passed as text, so a test states the exact digits it expects.
std::string Line(std::string date, std::string name, std::string number, std::string baud,
                 std::string city) {
  return date + "\x10" + name + "\x10" + number + "\x10" + baud + "\x10" + city + "\r\n";
}

TEST_F(ScanUsersTest, WritesLiveUsersOfTheWindowInFileOrder) {
  // Places count from 1. Place 1 is a day too old, 3 is today, 4 to 6 hold numbers other than
  // their place, and 8 has no date. That leaves 2 and 7. The ninth record has the right number and
  // date but only 584 of its 585 bytes, so it is not examined.
  UserRecord no_date = User(8, "NO DATE", 2026, 12, 21);
  no_date.FirstCallDate = 0;  // 00/00/00, never in the window
  fake.files.SetFile(kUsers, UserFile({
                                 User(1, "EIGHT DAYS", 2026, 12, 14),
                                 User(2, "seven days", 2026, 12, 15, "Tulsa, OK", 14400),
                                 User(3, "TODAY", 2026, 12, 22),
                                 User(0, "DEAD ZERO", 2026, 12, 21),
                                 User(-5, "DEAD NEGATIVE", 2026, 12, 21),
                                 User(9, "WRONG PLACE", 2026, 12, 21),
                                 User(7, "YESTERDAY", 2026, 12, 21, "", 0),
                                 no_date,
                             }) +
                                 EncodeUserRecord(User(9, "PARTIAL", 2026, 12, 21))
                                     .substr(0, 584));
  EXPECT_EQ(Scan(), std::nullopt);
  EXPECT_EQ(Scratch(), Line("12/15/26", "seven days", "2", "14400", "Tulsa, OK") +
                           Line("12/21/26", "YESTERDAY", "7", "0", ""));
  EXPECT_EQ(fake.Row(1), "Reading USER.LST ... Done!");
  EXPECT_EQ(fake.files.open_files, 0);
  EXPECT_EQ(share.OpenMode, 0x02);
  // A single open byte shows that no existence test came before the scan's own open.
  EXPECT_EQ(fake.files.open_bytes, (std::vector<std::uint8_t>{0x40}));
}

TEST_F(ScanUsersTest, EmptyFilesGiveAnEmptyScratchFile) {
  // The scan starts at byte 585, behind the first record. None of these files has a byte there:
  // they are 0, 585 and 584 bytes long. The first read returns nothing, the loop ends after one
  // pass, and the scratch file exists but is empty.
  for (std::string users : {std::string(), UserFile({}), std::string(584, 'x')}) {
    FakeEnv fresh;
    fresh.files.SetFile(kUsers, users);
    EXPECT_EQ(fresh.Ends([&] { ScanUsers(fresh.env, share, status, config); }), std::nullopt);
    EXPECT_TRUE(fresh.files.HasFile("DELETE.ME"));
    EXPECT_EQ(fresh.files.Contents("DELETE.ME"), "");
    EXPECT_EQ(fresh.Row(1), "Reading USER.LST ... Done!");
  }
}

// The loop stops at the first block with fewer than 51 whole records. A file of 51 or 102 records
// therefore ends on a read that yields none, and one of 103 on a block that holds a single record.
TEST_F(ScanUsersTest, WholeBlocksAndTheRecordAfterThem) {
  // 102 records fill two blocks exactly; 103 need a third read.
  for (int total : {51, 102, 103}) {
    std::vector<UserRecord> users;
    for (int n = 1; n <= total; ++n) users.push_back(User(n, "U", 2026, 12, 20));
    FakeEnv fresh;
    fresh.files.SetFile(kUsers, UserFile(users));
    EXPECT_EQ(fresh.Ends([&] { ScanUsers(fresh.env, share, status, config); }), std::nullopt);
    std::string scratch = fresh.files.Contents("DELETE.ME");
    std::size_t lines = 0;
    for (std::size_t at = scratch.find("\r\n"); at != std::string::npos;
         at = scratch.find("\r\n", at + 2)) {
      ++lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(total));
    // The last line carries the total as its number. It could be written only if the count ran on
    // across the blocks, since a count restarted at a block would not equal the record's number.
    EXPECT_TRUE(scratch.ends_with(Line("12/20/26", "U", std::to_string(total), "2400", "")))
        << total;
  }
}

TEST_F(ScanUsersTest, WindowAcrossTheCenturyTurn) {
  // The three days are 01/01/00, 12/31/99 and 12/30/99. They are matched as text, so the year
  // going from 00 back to 99 needs no arithmetic. The lines keep the order of the file, not of the
  // dates, and 12/29/99 is one day too old.
  config.Today = "01/02/00";
  config.LogDays = 3;
  fake.files.SetFile(kUsers, UserFile({
      User(1, "NEW YEAR", 2000, 1, 1),
      User(2, "EVE", 1999, 12, 31),
      User(3, "TOO OLD", 1999, 12, 29),
      User(4, "DEC 30", 1999, 12, 30),
  }));
  EXPECT_EQ(Scan(), std::nullopt);
  EXPECT_EQ(Scratch(), Line("01/01/00", "NEW YEAR", "1", "2400", "") +
                           Line("12/31/99", "EVE", "2", "2400", "") +
                           Line("12/30/99", "DEC 30", "4", "2400", ""));
}

TEST_F(ScanUsersTest, LinesAreCutAt255) {
  // Uncut, the line would have 352 characters: 152 up to and including the last separator, then
  // 200 of the city. The cut at 255 leaves 103 letters of the city, and CR LF follows without
  // counting towards the limit.
  UserRecord user = User(1, std::string(135, 'N'), 2026, 12, 21, std::string(200, 'C'));
  fake.files.SetFile(kUsers, UserFile({user}));
  EXPECT_EQ(Scan(), std::nullopt);
  std::string line = Line("12/21/26", std::string(135, 'N'), "1", "2400", std::string(200, 'C'));
  EXPECT_EQ(Scratch(), line.substr(0, 255) + "\r\n");
}

TEST_F(ScanUsersTest, ChoosingTheUserFile) {
  struct Case {
    bool use_fallback;
    bool primary, fallback;
    int primary_probe_failures;
    std::string expected;  // empty: "Unable to access USER.LST!"
  };
  // With the switch off, only the primary is tried, even when the fallback exists. With it on, the
  // primary still goes first, and the fallback is read only when the existence test on the primary
  // fails.
  const Case cases[] = {
      {false, true, true, 0, "PRIMARY"},
      {true, true, true, 0, "PRIMARY"},
      {true, false, true, 0, "FALLBACK"},
      {true, true, true, 1, "FALLBACK"},  // refused for read-write: counts as missing
      {false, false, true, 0, ""},
      {true, false, false, 0, ""},
  };
  for (const Case& c : cases) {
    FakeEnv fresh;
    StatusRecord s = status;
    s.UseFallbackUserDir = c.use_fallback;
    if (c.primary) fresh.files.SetFile(kUsers, UserFile({User(1, "PRIMARY", 2026, 12, 21)}));
    if (c.fallback) {
      fresh.files.SetFile(kFallbackUsers, UserFile({User(1, "FALLBACK", 2026, 12, 21)}));
    }
    // With the switch on, the first open of the primary is the existence test, so one failure is
    // enough to send the scan to the fallback.
    fresh.files.FaultsFor(kUsers).open_failures = c.primary_probe_failures;
    auto end = fresh.Ends([&] { ScanUsers(fresh.env, share, s, config); });
    if (c.expected.empty()) {
      EXPECT_EQ(end, 1);
      EXPECT_EQ(fresh.display.rows, (std::vector<std::string>{"Unable to access USER.LST!"}));
      EXPECT_EQ(fresh.display.bells, 3);
      EXPECT_FALSE(fresh.files.HasFile("DELETE.ME"));
      // The last one tried is the one the run ends on.
      ASSERT_NE(fresh.files.LastFailure(), nullptr);
      EXPECT_EQ(fresh.files.LastFailure()->name, c.use_fallback ? kFallbackUsers : kUsers);
      EXPECT_EQ(fresh.files.LastFailure()->reason, "no such file");
    } else {
      EXPECT_EQ(end, std::nullopt);
      // The user's name tells which of the two files was read.
      EXPECT_NE(fresh.files.Contents("DELETE.ME").find(c.expected), std::string::npos)
          << c.expected;
      // The existence test is a question: passing over the primary is no failure.
      EXPECT_EQ(fresh.files.LastFailure(), nullptr);
    }
    // Both are the host's, whichever is read; the scratch file is held.
    EXPECT_EQ(fresh.files.IsHostFile(kUsers), c.primary);
    EXPECT_EQ(fresh.files.IsHostFile(kFallbackUsers), c.fallback);
    // A run that cannot open a user file ends before the scratch file is created, so there is
    // nothing to hold.
    EXPECT_EQ(fresh.files.IsHeld("DELETE.ME"), !c.expected.empty());
    // The existence test runs under DefaultMode, the scan's open deny-none.
    if (c.use_fallback) {
      ASSERT_FALSE(fresh.files.open_bytes.empty());
      EXPECT_EQ(fresh.files.open_bytes.front(), 0x02);
    }
    // The scan's open is the last one recorded, and it must be deny-none whichever file was
    // chosen.
    EXPECT_EQ(fresh.files.open_bytes.back(), 0x40);
  }
}

// Standard error hears of every place tried when the run ends on USER.LST,
// and of a user file passed over though it was there when it goes on.
TEST_F(ScanUsersTest, NotesThePlacesTriedForTheUserFile) {
  struct Case {
    std::string label;
    bool primary, fallback;
    int primary_refusals;
    std::vector<std::string> notes;  // "NAME: REASON"
    bool ends;
  };
  const std::string not_writable =
      "not writable by this account: the existence test needs write access, though KELBRY "
      "never writes USER.LST";
  // A missing primary is worth a note only if the run then ends; with a fallback to read it passes
  // in silence. A primary that exists but was refused is noted either way, and the added words
  // about the fallback appear only when the scan goes on.
  const Case cases[] = {
      {"in neither", false, false, 0, {std::string(kUsers) + ": no such file"}, true},
      {"only the fallback's", false, true, 0, {}, false},
      {"a read-only one, no fallback", true, false, 1,
       {std::string(kUsers) + ": " + not_writable}, true},
      {"a read-only one and the fallback's", true, true, 1,
       {std::string(kUsers) + ": " + not_writable +
        "; the fallback directory's was read instead"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeEnv fresh;
    StatusRecord s = status;
    s.UseFallbackUserDir = true;
    if (c.primary) fresh.files.SetFile(kUsers, UserFile({User(1, "PRIMARY", 2026, 12, 21)}));
    if (c.fallback) {
      fresh.files.SetFile(kFallbackUsers, UserFile({User(1, "FALLBACK", 2026, 12, 21)}));
    }
    fresh.files.FaultsFor(kUsers).open_failures = c.primary_refusals;
    const auto end = fresh.Ends([&] { ScanUsers(fresh.env, share, s, config); });
    EXPECT_EQ(end.has_value(), c.ends);
    std::vector<std::string> notes;
    for (const FileFailure& note : fresh.env.notes) notes.push_back(note.name + ": " + note.reason);
    // The whole list is compared, so an extra note fails the test as much as a missing one.
    EXPECT_EQ(notes, c.notes);
    // The fallback's own failure is the one the run ends on, told last.
    if (c.ends) {
      ASSERT_NE(fresh.files.LastFailure(), nullptr);
      EXPECT_EQ(fresh.files.LastFailure()->name, kFallbackUsers);
    }
  }
}

TEST_F(ScanUsersTest, CountPastSignedRangeMatchesNoNumber) {
  // Record 32768 holds the number -32768 (the same 16 bits): not live.
  std::vector<UserRecord> users(32768, User(0, "", 2026, 12, 21));
  // Index 32767 is place 32768. The count stays unsigned while the number is signed, so 32768 is
  // compared with -32768 and differs. Narrowing the count to 16 signed bits would make them equal
  // and list this user.
  users[32767] = User(-32768, "WRAPPED", 2026, 12, 21);
  // Place 32767 is the last one a signed number can match. The filler records all hold 0, which no
  // place from 1 to 32768 equals.
  users[32766] = User(32767, "LAST SIGNED", 2026, 12, 21);
  fake.files.SetFile(kUsers, UserFile(users));
  EXPECT_EQ(Scan(), std::nullopt);
  EXPECT_EQ(Scratch(), Line("12/21/26", "LAST SIGNED", "32767", "2400", ""));
}

TEST_F(ScanUsersTest, FailuresWithMessages) {
  fake.files.SetFile(kUsers, UserFile({User(1, "A", 2026, 12, 21)}));
  // The user file is opened before the scratch file is created, and the progress text is written
  // after both. The message therefore stands alone on the display.
  fake.files.FaultsFor("DELETE.ME").create_failures = 1;
  EXPECT_EQ(Scan(), 1);
  EXPECT_EQ(fake.display.rows, (std::vector<std::string>{"Unable to create DELETE.ME!"}));
  EXPECT_EQ(fake.clock.sleeps.size(), 1u);  // pause: the program's own, recorded

  FakeEnv closing;
  closing.files.SetFile(kUsers, UserFile({User(1, "A", 2026, 12, 21)}));
  // The close comes after the last block, so the scan itself is complete. The message takes the
  // place of "Done!" on the progress row, and the scratch file is left on the disk.
  closing.files.FaultsFor(kUsers).close_failures = 1;
  EXPECT_EQ(closing.Ends([&] { ScanUsers(closing.env, share, status, config); }), 1);
  EXPECT_EQ(closing.display.rows,
            (std::vector<std::string>{"Reading USER.LST ... Unable to close USER.LST!"}));
  EXPECT_TRUE(closing.files.HasFile("DELETE.ME"));
}

TEST_F(ScanUsersTest, RunTimeErrors) {
  // A failed read and a full disk end the run with their numbers.
  fake.files.SetFile(kUsers, UserFile({User(1, "A", 2026, 12, 21)}));
  // The error number of the read becomes both the exit code and the number in the message. It is
  // not turned into one of the "Unable to" messages, which end with 1.
  fake.files.FaultsFor(kUsers).read_failures = 1;
  fake.files.FaultsFor(kUsers).read_error = 30;
  EXPECT_EQ(Scan(), 30);
  EXPECT_EQ(fake.display.rows.back(), "Runtime error 30 at ScanUsers.");
  ASSERT_NE(fake.files.LastFailure(), nullptr);
  EXPECT_EQ(fake.files.LastFailure()->name, kUsers);
  EXPECT_EQ(fake.files.LastFailure()->reason, "read fault");

  FakeEnv full;
  std::vector<UserRecord> users;
  // Each line takes 27 to 30 bytes, so 3000 users need more than 80,000 where the limit allows
  // 1000.
  for (int n = 1; n <= 3000; ++n) users.push_back(User(n, "SOMEBODY", 2026, 12, 21));
  full.files.SetFile(kUsers, UserFile(users));
  full.files.FaultsFor("DELETE.ME").size_limit = 1000;
  EXPECT_EQ(full.Ends([&] { ScanUsers(full.env, share, status, config); }), 101);
  EXPECT_EQ(full.display.rows.back(), "Runtime error 101 at ScanUsers.");
  // What was written before the disk filled may remain, but never more than the limit.
  EXPECT_LE(full.files.Contents("DELETE.ME").size(), 1000u);
  ASSERT_NE(full.files.LastFailure(), nullptr);
  EXPECT_EQ(full.files.LastFailure()->name, "DELETE.ME");
  EXPECT_EQ(full.files.LastFailure()->reason, "disk full");
}

TEST(ScanBlockTest, CountRunsOnAcrossBlocksAndEachRecordTurnsTheBar) {
  FakeEnv fake;  // today is 12/22/26
  TextFile scratch;
  ASSERT_EQ(testing::OpenOutput(scratch, fake.files, "OUT"), 0);
  DayWindow window("12/22/26", 7);
  // The text is 12 characters long, so the progress bar stands in column 13, where the checks
  // below look for it.
  fake.console.WriteText("Reading ... ");
  std::uint16_t count = 0;

  // Places 1-2, then 3-5: the second block is judged from place 3 on.
  const std::string first = EncodeUserRecord(User(1, "ONE", 2026, 12, 21)) +
                            EncodeUserRecord(User(1, "NOT TWO", 2026, 12, 21));
  // "OLD" is 21 days back, so it is counted but gets no line. "FIVE" is seven days back, the last
  // day of the window.
  const std::string second = EncodeUserRecord(User(3, "THREE", 2026, 12, 20)) +
                             EncodeUserRecord(User(4, "OLD", 2026, 12, 1)) +
                             EncodeUserRecord(User(5, "FIVE", 2026, 12, 15, "Ely, NV"));
  ScanBlock(fake.console, first, count, window, scratch);
  // The second record holds number 1 at place 2 and is not written. It still counts, because the
  // count follows places and not matches.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(static_cast<char>(fake.console.At(13, 1).ch), '\xB3');  // frame 2 of 4
  // Bytes short of a whole record are not a record.
  ScanBlock(fake.console, second + std::string(584, 'x'), count, window, scratch);
  EXPECT_EQ(count, 5);
  // The frame follows the count and not the block: five records on a bar of four frames give frame
  // 1. The cursor is back in column 13, so the next frame overwrites this one.
  EXPECT_EQ(static_cast<char>(fake.console.At(13, 1).ch), '\\');  // frame 1 of 4
  EXPECT_EQ(fake.console.CursorColumn(), 13);

  ASSERT_EQ(scratch.Close(), 0);
  EXPECT_EQ(fake.files.Contents("OUT"), Line("12/21/26", "ONE", "1", "2400", "") +
                                            Line("12/20/26", "THREE", "3", "2400", "") +
                                            Line("12/15/26", "FIVE", "5", "2400", "Ely, NV"));
}

TEST(ScanBlockTest, CountWrapsAfter65535AndPlacesAreJudgedAgain) {
  FakeEnv fake;
  TextFile scratch;
  ASSERT_EQ(testing::OpenOutput(scratch, fake.files, "OUT"), 0);
  DayWindow window("12/22/26", 7);
  // Places 65,535 to 65,537: the count runs 65535, 0, 1.
  std::uint16_t count = 65534;
  // The number -1 has the same 16 bits as 65535 but is compared as a signed value, so place 65535
  // matches nothing. After the wrap the count is 0 and then 1, and the numbers 0 and 1 match. This
  // is how a record numbered 0 can be listed.
  const std::string block = EncodeUserRecord(User(-1, "MINUS ONE", 2026, 12, 21)) +
                            EncodeUserRecord(User(0, "ZERO", 2026, 12, 21)) +
                            EncodeUserRecord(User(1, "ONE", 2026, 12, 21));
  ScanBlock(fake.console, block, count, window, scratch);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(scratch.Close(), 0);
  EXPECT_EQ(fake.files.Contents("OUT"),
            Line("12/21/26", "ZERO", "0", "2400", "") + Line("12/21/26", "ONE", "1", "2400", ""));
}

TEST(DayWindowTest, FirstMatchingDayAndNothingElse) {
  // 1996 is a leap year, so the window is 02/29, 02/28 and 02/27, numbered 1 to 3 from the newest.
  // Each date is asked of this window once, so the answers come from the comparison and not from
  // the table of known words.
  DayWindow window("03/01/96", 3);
  EXPECT_EQ(window.DayOf(PackDate(96, 2, 29)), 1);
  EXPECT_EQ(window.DayOf(PackDate(96, 2, 27)), 3);
  EXPECT_EQ(window.DayOf(PackDate(96, 2, 26)), 0);
  EXPECT_EQ(window.DayOf(PackDate(96, 3, 1)), 0);  // today is never in it
  // Only the last two digits of the year field compare.
  DayWindow turn("03/01/00", 1);
  // Year arguments 100 and 0 both unpack to 02/29/00, and the text is all that is compared.
  EXPECT_EQ(turn.DayOf(PackDate(100, 2, 29)), 1);
  EXPECT_EQ(turn.DayOf(PackDate(0, 2, 29)), 1);
  EXPECT_EQ(window.Date(2), "02/28/96");
  // With no log days the window holds only today, which is not searched, so even yesterday gives
  // 0.
  EXPECT_EQ(DayWindow("03/01/96", 0).DayOf(PackDate(96, 2, 29)), 0);
}

}  // namespace
}  // namespace kelbry
