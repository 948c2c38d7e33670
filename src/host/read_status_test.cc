/*
 * Runs the start-up read of STATUS.DAT against a fake file system and checks what each outcome
 * leaves behind: decoded fields, display rows and bells, the recorded failure and the share mode.
 * Every call of ReadStatus goes through FakeEnv::Ends, which turns the end of a run into an exit
 * code, so an empty result means that the call returned. Faults are set by file name before the
 * run. The last two tests decode raw bytes without any file.
 */
#include "host/read_status.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_error.h"
#include "testing/board.h"
#include "testing/fake_env.h"

namespace kelbry {
namespace {

using ::kelbry::testing::FakeEnv;

constexpr char kStatusName[] = "C:\\BBS\\STATUS.DAT";

// gtest builds a fresh fixture for each test. Rows, bells and open counts add up within one
// FakeEnv, so a test that reads twice needs a second one.
struct ReadStatusTest : ::testing::Test {
  FakeEnv fake;
  ShareState share;
  StatusRecord status;
  std::optional<int> Read(std::string_view dir = "C:\\BBS") {
    return fake.Ends([&] { ReadStatus(fake.env, share, dir, status); });
  }
};

TEST_F(ReadStatusTest, ReadsTheFieldsOfALongerFile) {
  testing::BoardStatus board;
  board.use_fallback_user_dir = true;
  // The surplus must be ignored: the raw record checked below has exactly kStatusRecordSize bytes,
  // whatever the length of the file.
  fake.files.SetFile(kStatusName, testing::StatusFile(board) + "trailing bytes");
  EXPECT_EQ(Read(), std::nullopt);
  EXPECT_EQ(status.OutputDir, board.output_dir);
  EXPECT_EQ(status.FallbackUserDir, board.fallback_user_dir);
  EXPECT_EQ(status.UserDir, board.user_dir);
  EXPECT_EQ(status.HeaderTitle, board.header_title);
  EXPECT_TRUE(status.UseFallbackUserDir);
  EXPECT_EQ(status.raw.size(), kStatusRecordSize);
  EXPECT_EQ(fake.files.open_bytes, (std::vector<std::uint8_t>{0x40}));
  // Deny-none (0x40) covers this open alone; the shared mode is back at 0x02, so later opens do
  // not inherit it.
  EXPECT_EQ(share.OpenMode, 0x02);
  EXPECT_EQ(fake.files.open_files, 0);
  EXPECT_TRUE(fake.display.rows.empty());
  EXPECT_TRUE(fake.files.IsHostFile(kStatusName));  // never to be written
}

TEST_F(ReadStatusTest, EleventhAttemptMaySucceed) {
  fake.files.SetFile(kStatusName, testing::StatusFile({}));
  // Ten failures use up every attempt but the last; one more would end the run, as in the next
  // test.
  fake.files.FaultsFor(kStatusName).open_failures = 10;
  EXPECT_EQ(Read(), std::nullopt);
  EXPECT_EQ(fake.files.open_calls, 11);
  // The tries the last one mended are no failure of the run.
  EXPECT_EQ(fake.files.LastFailure(), nullptr);
}

TEST_F(ReadStatusTest, ElevenFailedAttemptsAreReported) {
  fake.files.SetFile(kStatusName, testing::StatusFile({}));
  fake.files.FaultsFor(kStatusName).open_failures = 11;
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(fake.files.open_calls, 11);
  EXPECT_EQ(fake.display.rows, (std::vector<std::string>{"Unable to access STATUS.DAT!"}));
  EXPECT_EQ(fake.display.bells, 3);
  EXPECT_TRUE(fake.clock.sleeps.empty());  // pause: none taken
  EXPECT_EQ(share.OpenMode, 0x02);
  ASSERT_NE(fake.files.LastFailure(), nullptr);
  EXPECT_EQ(fake.files.LastFailure()->name, kStatusName);
  EXPECT_EQ(fake.files.LastFailure()->reason, "access denied");
}

// A parameter that names a file gets its line told what the parameter is.
TEST_F(ReadStatusTest, AParameterNamingAFileIsToldToNameTheDirectory) {
  struct Case {
    std::string label;
    bool parameter_is_file;
    int error;
    bool told;
  };
  const Case cases[] = {
      {"a file in the way", true, dos::kPathNotFound, true},
      {"a missing directory", false, dos::kPathNotFound, false},
      {"refused", true, dos::kAccessDenied, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::FakeEnv fresh;
    ShareState state;
    StatusRecord read;
    const std::string parameter = "C:\\KVR\\STATUS.DAT";
    if (c.parameter_is_file) fresh.files.SetFile(parameter, testing::StatusFile({}));
    // The name opened is the parameter plus \STATUS.DAT, so C:\KVR\STATUS.DAT\STATUS.DAT. It fails
    // on all attempts, so the case's error is the one reported.
    fresh.files.FaultsFor(parameter + "\\STATUS.DAT").open_failures = kStatusOpenAttempts;
    fresh.files.FaultsFor(parameter + "\\STATUS.DAT").open_error = c.error;
    EXPECT_EQ(fresh.Ends([&] { ReadStatus(fresh.env, state, parameter, read); }), 1);
    EXPECT_EQ(fresh.display.rows, (std::vector<std::string>{"Unable to access STATUS.DAT!"}));
    // What standard error gets: the notes, then the failure left recorded.
    std::vector<FileFailure> told = fresh.env.notes;
    // The failure may come as a note or as the last failure, but it must be told exactly once.
    if (fresh.files.LastFailure() != nullptr) told.push_back(*fresh.files.LastFailure());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].name, parameter + "\\STATUS.DAT");
    const std::string hint =
        "; the parameter names a file, but must name the directory that holds STATUS.DAT";
    // The hint needs both conditions, the path error and a file under the parameter's own name;
    // either one alone gives the bare reason.
    EXPECT_EQ(told[0].reason, dos::Reason(c.error) + (c.told ? hint : ""));
    EXPECT_EQ(state.OpenMode, 0x02);
    EXPECT_EQ(fresh.files.open_files, 0);
  }
}

TEST_F(ReadStatusTest, ShortFileIsAFailedRead) {
  fake.files.SetFile(kStatusName, std::string(kStatusRecordSize - 1, '\0'));
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(fake.display.rows, (std::vector<std::string>{"Unable to read STATUS.DAT!"}));
  EXPECT_EQ(fake.files.open_files, 0);
  // No operation failed: the phase tells what it found.
  ASSERT_NE(fake.files.LastFailure(), nullptr);
  EXPECT_EQ(fake.files.LastFailure()->name, kStatusName);
  EXPECT_EQ(fake.files.LastFailure()->reason, "shorter than a status record (6252 of 6253 bytes)");
}

TEST_F(ReadStatusTest, CloseFailures) {
  // Ten bytes make the read fail, and the close after it fails too. Both are reported in that
  // order, and three bells for each message make six.
  fake.files.SetFile(kStatusName, std::string(10, '\0'));
  fake.files.FaultsFor(kStatusName).close_failures = -1;
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(fake.display.rows, (std::vector<std::string>{"Unable to read STATUS.DAT!",
                                                         "Unable to close STATUS.DAT!"}));
  EXPECT_EQ(fake.display.bells, 6);

  // Here the whole record was read, yet a failed close alone still ends the run.
  FakeEnv again;
  again.files.SetFile(kStatusName, testing::StatusFile({}));
  again.files.FaultsFor(kStatusName).close_failures = 1;
  EXPECT_EQ(again.Ends([&] { ReadStatus(again.env, share, "C:\\BBS", status); }), 1);
  EXPECT_EQ(again.display.rows, (std::vector<std::string>{"Unable to close STATUS.DAT!"}));
}

TEST_F(ReadStatusTest, BackslashIsAlwaysAdded) {
  fake.files.SetFile("C:\\BBS\\\\STATUS.DAT", testing::StatusFile({}));
  EXPECT_EQ(Read("C:\\BBS\\"), std::nullopt);
}

TEST(StatusRecordTest, AnyNonzeroFallbackByteIsTrue) {
  for (char flag : {'\x01', '\xff', '\0'}) {
    std::string raw = testing::StatusFile({});
    raw[kUseFallbackUserDirOffset] = flag;
    EXPECT_EQ(DecodeStatusRecord(raw).UseFallbackUserDir, flag != 0);
  }
}

TEST(StatusRecordTest, LengthByteIsTakenAsStored) {
  // Filling the record with letters shows how far the length byte reaches: 255 takes 255 of them,
  // 0 takes none though letters follow.
  std::string raw(kStatusRecordSize, 'x');
  raw[kHeaderTitleOffset] = '\xff';
  EXPECT_EQ(DecodeStatusRecord(raw).HeaderTitle, std::string(255, 'x'));
  raw[kHeaderTitleOffset] = '\0';
  EXPECT_EQ(DecodeStatusRecord(raw).HeaderTitle, "");
}

}  // namespace
}  // namespace kelbry
