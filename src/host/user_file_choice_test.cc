/*
 * Runs ChooseUserFile over an in-memory file system, one table row per outcome: first file kept,
 * missing, refused once, refused twice. Each row gets its own file system and share state, so
 * faults and recorded opens don't carry over. Besides the choice, it checks that the call leaves
 * no recorded failure, no open file and no changed share mode.
 */
#include "host/user_file_choice.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_error.h"
#include "testing/board.h"
#include "testing/memory_files.h"

namespace kelbry {
namespace {

constexpr char kUsers[] = "C:\\KVR\\USERS\\USER.LST";
constexpr char kFallbackUsers[] = "C:\\KVR\\BACKUP\\USER.LST";
const std::string kWriteTest =
    "the existence test needs write access, though KELBRY never writes USER.LST";

TEST(UserFileChoiceTest, TellsWhyTheUserDirectorysFileWasPassedOver) {
  struct Case {
    std::string label;
    bool use_fallback;
    bool primary;
    int refusals;  // opens of the primary refused, the test's first
    int error;     // the refusal's DOS error
    std::string chosen;
    std::string reason;  // empty: nothing passed over
    bool exists;
  };
  const Case cases[] = {
      {"fallback not allowed", false, false, 0, 0, kUsers, "", false},
      {"the test passes", true, true, 0, 0, kUsers, "", false},
      {"missing", true, false, 0, 0, kFallbackUsers, "no such file", false},
      {"read-only", true, true, 1, dos::kAccessDenied, kFallbackUsers,
       "not writable by this account: " + kWriteTest, true},
      {"held against writing", true, true, 1, dos::kSharingViolation, kFallbackUsers,
       "held by another program against writing: " + kWriteTest, true},
      {"write-protected", true, true, 1, dos::kWriteProtected, kFallbackUsers,
       "write-protected: " + kWriteTest, true},
      {"unreadable too", true, true, 2, dos::kAccessDenied, kFallbackUsers, "access denied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileSystem fs;
    ShareState share;
    StatusRecord status = DecodeStatusRecord(testing::StatusFile({}));
    status.UseFallbackUserDir = c.use_fallback;
    if (c.primary) fs.SetFile(kUsers, testing::UserFile({}));
    // With 1 refusal the second, read-only open succeeds, so the expected reason is built from the
    // test's error; with 2 that open fails as well, and its own plain DOS reason is expected.
    fs.FaultsFor(kUsers).open_failures = c.refusals;
    fs.FaultsFor(kUsers).open_error = c.error;

    const UserFileChoice choice = ChooseUserFile(share, fs, status);
    EXPECT_EQ(choice.name, c.chosen);
    // The first row has no primary file at all, yet expects its name: without the fallback nothing
    // is opened to find out.
    if (c.reason.empty()) {
      EXPECT_FALSE(choice.passed_over.has_value());
    } else {
      ASSERT_TRUE(choice.passed_over.has_value());
      EXPECT_EQ(choice.passed_over->name, kUsers);
      EXPECT_EQ(choice.passed_over->reason, c.reason);
      EXPECT_EQ(choice.passed_over_exists, c.exists);
    }
    // A question, not a failure of the run; the share mode as it was.
    EXPECT_EQ(fs.LastFailure(), nullptr);
    EXPECT_EQ(share.OpenMode, 0x02);
    EXPECT_EQ(fs.open_files, 0);
    // Failed opens are recorded too, so the missing file's row also expects both bytes.
    if (!c.reason.empty()) {
      // The test asks for read-write, the look at why for reading only.
      EXPECT_EQ(fs.open_bytes, (std::vector<std::uint8_t>{0x02, 0x40}));
    }
  }
}

}  // namespace
}  // namespace kelbry
