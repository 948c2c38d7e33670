// The status record of a board that KELBRY sees through a drive letter.
#include <gtest/gtest.h>

#include "host/status_record.h"
#include "kelbry-sample/sample_board.h"

namespace kelbry {
namespace {

TEST(DosLayoutTest, StatusRecordNamesTheBoardFromTheDrive) {
  SampleOptions options;
  options.directory = "board";
  options.today = std::chrono::year_month_day{std::chrono::year(2026), std::chrono::month(12),
                                              std::chrono::day(22)};
  for (std::string dos_dir :
       std::initializer_list<std::string>{"K:\\", "K:", "K:\\BBS\\", "K:\\BBS", "\\BBS\\"}) {
    options.dos_dir = dos_dir;
    EXPECT_EQ(CheckSampleOptions(options), "") << dos_dir;
    const StatusRecord status = DecodeStatusRecord(SampleStatusRecord(options));
    const std::string root = dos_dir.starts_with("K:\\BBS") ? "K:\\BBS\\"
                             : dos_dir.starts_with("K:")    ? "K:\\"
                                                            : "\\BBS\\";
    EXPECT_EQ(status.OutputDir, root + "OUT\\");
    EXPECT_EQ(status.UserDir, root + "USERS\\");
    EXPECT_EQ(status.FallbackUserDir, root + "USERS-FALLBACK\\");
  }
}

TEST(DosLayoutTest, RefusesWhatKelbryCouldNotBeGiven) {
  SampleOptions options;
  options.directory = "board";
  options.today = std::chrono::year_month_day{std::chrono::year(2026), std::chrono::month(12),
                                              std::chrono::day(22)};
  options.dos_dir = "K:\\MY BBS\\";
  EXPECT_NE(CheckSampleOptions(options), "");
  options.dos_dir = "K:\\" + std::string(60, 'D');
  EXPECT_NE(CheckSampleOptions(options).find("too long"), std::string::npos);
  // A root of 24 characters, then "\USERS-FALLBACK\" (16) of its field's 51
  // and "\USERS\" (7) of 43: 11 more fit, 12 more run past the fallback's
  // field though every file name stays within 79.
  for (const auto& [extra, fits] : {std::pair{0u, true}, {11u, true}, {12u, false}, {60u, false}}) {
    options.dos_dir = "K:\\" + std::string(21 + extra, 'D');
    EXPECT_EQ(CheckSampleOptions(options).empty(), fits) << extra;
  }
}

}  // namespace
}  // namespace kelbry
