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
}

}  // namespace
}  // namespace kelbry
