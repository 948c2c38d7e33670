// The real program in an address space too small for it, as under
// `ulimit -v`. POSIX only: it limits the run with RLIMIT_AS; kelbry.exe
// installs the same heap reserve, untried under a job's memory limit.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/process.h"

namespace kelbry {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string LastLine(const std::string& output) {
  const std::size_t end = output.ends_with('\n') ? output.size() - 1 : output.size();
  const std::size_t start = output.rfind('\n', end == 0 ? 0 : end - 1);
  return output.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

TEST(MainMemoryTest, EveryAddressSpaceLimitEndsInOrder) {
  // The address sanitizer maps terabytes of shadow memory up front.
  if (kSanitized) GTEST_SKIP() << "EveryAddressSpaceLimitEndsInOrder skipped under AddressSanitizer";
  // Without faketime, whose own start fails in tight limits: the pauses
  // are real, so the runs go a dozen at a time, each on a board of its own.
  constexpr int kAtOnce = 12;
  std::vector<std::unique_ptr<testing::DiskBoard>> boards;
  std::vector<std::vector<std::string>> commands;
  for (int i = 0; i < kAtOnce; ++i) {
    boards.push_back(std::make_unique<testing::DiskBoard>(
        std::vector<UserRecord>{testing::User(1, "ANNE", 2026, 12, 21),
                                testing::User(2, "BERT", 2026, 12, 20, "TOWN, ST")},
        "INCLUDE_CITY_STATE\r\n"));
    testing::ProcessOptions unused;
    commands.push_back(
        testing::KelbryCommand({boards.back()->host.string()}, "2026-12-22", 1, unused));
  }
  // Up from a limit no program starts in, in steps small beside every
  // stage's needs, to the first one in which the run completes.
  bool completed = false;
  int heap_reports = 0;
  constexpr rlim_t kStep = 16 * 1024;
  for (rlim_t from = 2 * 1024 * 1024; from < 16 * 1024 * 1024 && !completed;
       from += kAtOnce * kStep) {
    std::vector<std::unique_ptr<testing::Child>> children;
    std::vector<testing::Child*> all;
    for (int i = 0; i < kAtOnce; ++i) {
      testing::ProcessOptions options;
      options.cwd = boards[static_cast<std::size_t>(i)]->work.string();
      options.address_space_limit = from + static_cast<rlim_t>(i) * kStep;
      options.separate_error = true;
      options.timeout = std::chrono::seconds(60);
      children.push_back(
          std::make_unique<testing::Child>(commands[static_cast<std::size_t>(i)], options));
      all.push_back(children.back().get());
    }
    const std::vector<testing::ProcessResult> runs = testing::Child::WaitAll(all);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const testing::ProcessResult& run = runs[i];
      const std::string name = std::to_string((from + i * kStep) / 1024) + " KB";
      ASSERT_FALSE(run.timed_out) << name;
      // Never an abort or any other death.
      ASSERT_EQ(run.signal, 0) << name << ": " << run.error << run.output;
      switch (run.exit_code) {
        case 0:
          completed = true;
          EXPECT_EQ(run.error, "") << name;
          break;
        case 127:  // the loader could not map the program or its libraries
          EXPECT_EQ(run.output, "") << name;
          break;
        case 203:
          ++heap_reports;
          EXPECT_EQ(LastLine(run.output), "Runtime error 203 at heap.") << name << "\n"
                                                                         << run.output;
          break;
        case 1:  // a failure with its message: a system call out of memory
          EXPECT_NE(run.error.find("out of memory"), std::string::npos)
              << name << ": " << run.error;
          break;
        default:
          ADD_FAILURE() << name << ": exit " << run.exit_code << "\n" << run.output << run.error;
      }
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(heap_reports, 0) << "no limit between starting and completing";
}

}  // namespace
}  // namespace kelbry
