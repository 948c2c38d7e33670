// The real program stopped while a read of a host file waits for ever.
// POSIX only: it needs a Linux file whose read waits; kelbry.exe's reads
// are not cut short by a console event.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

namespace fs = std::filesystem;

// Whether `pid` comes to sleep with /proc/kmsg open, within 20 s.
bool WaitsReadingKmsg(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  for (int tries = 0; tries < 200; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code error;
    bool open = false;
    for (const auto& fd : fs::directory_iterator(proc / "fd", error)) {
      open = open || fs::read_symlink(fd.path(), error) == "/proc/kmsg";
    }
    // The third field of stat is the state; the name before it has no blank.
    const std::string stat = testing::ReadFile(proc / "stat");
    const std::size_t state = stat.rfind(") ");
    if (open && state != std::string::npos && stat.compare(state + 2, 1, "S") == 0) return true;
  }
  return false;
}

TEST(MainBlockingReadTest, StopSignalEndsAReadThatWaits) {
  // /proc/kmsg is a regular file whose read waits for the kernel's next
  // message; root alone may read it. What the run reads of it is gone
  // from /proc/kmsg (not from dmesg or /dev/kmsg).
  const int probe = ::open("/proc/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) {
    GTEST_SKIP() << "StopSignalEndsAReadThatWaits skipped: /proc/kmsg cannot be read here "
                    "(it takes root with CAP_SYSLOG)";
  }
  ::close(probe);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    testing::DiskBoard board({testing::User(1, "ANNE", 2026, 12, 21)});
    fs::remove(board.users / "USER.LST");
    fs::create_symlink("/proc/kmsg", board.users / "USER.LST");
    testing::ProcessOptions options;
    options.timeout = std::chrono::seconds(30);
    auto run = board.Start("2026-12-22", 100, options);
    ASSERT_TRUE(WaitsReadingKmsg(run->pid()));
    ::kill(run->pid(), signal);
    const testing::ProcessResult result = run->Wait();
    EXPECT_FALSE(result.timed_out) << signal << ": the read was retried for ever";
    EXPECT_EQ(result.signal, signal) << "exit " << result.exit_code << "\n" << result.output;
    EXPECT_FALSE(fs::exists(board.out / "LOGON.MSG"));
  }
}

}  // namespace
}  // namespace kelbry
