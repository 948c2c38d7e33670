// The real program stopped while a read of a host file waits for ever.
// POSIX only: it needs a Linux file whose read waits; kelbry.exe's reads
// are not cut short by a console event.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/proc_state.h"
#include "testing/posix/process.h"
#include "testing/temp_dir.h"
#include "testing/wait_for.h"

namespace kelbry {
namespace {

namespace fs = std::filesystem;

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
    const pid_t pid = run->pid();
    ASSERT_EQ(testing::WaitFor("the run to wait in a read of /proc/kmsg",
                               [pid] {
                                 return testing::HoldsOpen(pid, "/proc/kmsg") &&
                                        testing::WaitsInSystemCall(pid, SYS_read);
                               }),
              "");
    ::kill(run->pid(), signal);
    const testing::ProcessResult result = run->Wait();
    EXPECT_FALSE(result.timed_out) << signal << ": the read was retried for ever";
    EXPECT_EQ(result.signal, signal) << "exit " << result.exit_code << "\n" << result.output;
    EXPECT_FALSE(fs::exists(board.out / "LOGON.MSG"));
  }
}

}  // namespace
}  // namespace kelbry
