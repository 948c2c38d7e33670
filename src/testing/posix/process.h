// Runs a program of the build in a child process, as a sysop's shell or
// cron would: its own working directory, input from /dev/null and output
// to a pipe, or all three on an 80 x 25 pseudo-terminal as on a sysop's
// screen. The output is drained while the child runs, so it never blocks
// on it; a child still running when its time is up is killed with all it
// started, and its result says so.
#ifndef KELBRY_TESTING_PROCESS_H_
#define KELBRY_TESTING_PROCESS_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelbry::testing {

class FaketimeSegments;

struct ProcessResult {
  int exit_code = -1;  // -1 when it ended by a signal
  int signal = 0;
  std::string output;  // standard output, with standard error unless kept apart
  std::string error;   // standard error, when kept apart
  bool timed_out = false;  // killed after ProcessOptions::timeout
};

struct ProcessOptions {
  std::string cwd;
  // The largest file the child may write (RLIMIT_FSIZE), as `ulimit -f`
  // sets it; 0 for no limit. SIGXFSZ keeps its default action, which kills.
  rlim_t file_size_limit = 0;
  // The child's address space in bytes (RLIMIT_AS), as `ulimit -v` sets
  // it; 0 for no limit.
  rlim_t address_space_limit = 0;
  // Set in the child's environment (TZ, for example).
  std::vector<std::pair<std::string, std::string>> env;
  bool separate_error = false;  // pipes only
  // Standard input, output and error on an 80 x 25 pseudo-terminal, the
  // child leading a session of its own, instead of /dev/null and pipes.
  bool terminal = false;
  // Read this many bytes of the output, then close the read end as `head`
  // does; 0 reads everything.
  std::size_t read_limit = 0;
  // 0: no limit.
  std::chrono::milliseconds timeout{0};
  // The pair KelbryCommand made for libfaketime, kept while the child runs.
  std::shared_ptr<const FaketimeSegments> faketime;
};

ProcessOptions InDir(const std::string& dir);

// A child started and left running, its output read as it comes.
class Child {
 public:
  // argv[0] is looked up on PATH.
  Child(const std::vector<std::string>& argv, const ProcessOptions& options);
  // Kills and reaps a child still running.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& output() const { return result_.output; }

  // Reads until `text` has appeared in the output; false when the child
  // closed its output or ran out of time first.
  bool ReadUntil(std::string_view text);
  // Types on the terminal's keyboard (Ctrl-C is "\x03").
  void Type(std::string_view keys);
  // Holds it still with SIGSTOP, returning once it has stopped; false when
  // it had ended first. Release() lets it go on.
  bool Hold();
  void Release();
  // Reads the output to its end and reaps the child.
  ProcessResult Wait();
  // The same for several at once, so none waits on a full output.
  static std::vector<ProcessResult> WaitAll(const std::vector<Child*>& children);

 private:
  static void Drain(const std::vector<Child*>& children);
  bool Open() const { return fds_[0] >= 0 || fds_[1] >= 0; }
  bool TimedOut();
  ProcessResult Reap();

  int fds_[2] = {-1, -1};  // output, and standard error when kept apart
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::size_t read_limit_;
  std::chrono::steady_clock::time_point deadline_;
  std::shared_ptr<const FaketimeSegments> faketime_;
  ProcessResult result_;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The command line of KELBRY under libfaketime: the date fixed to `date`
// (YYYY-MM-DD) at noon and every pause `speed` times shorter; its
// environment, and the pair the library shares, go into `options`. The
// library is preloaded into KELBRY itself: the faketime program would
// stand between the caller and KELBRY's signals and exit status.
std::vector<std::string> KelbryCommand(const std::vector<std::string>& args,
                                       const std::string& date, int speed,
                                       ProcessOptions& options);

std::unique_ptr<Child> StartKelbry(const std::vector<std::string>& args,
                                   const std::string& date, int speed, ProcessOptions options);

// Pauses a hundred times shorter.
ProcessResult RunKelbry(const std::vector<std::string>& args, const std::string& date,
                        ProcessOptions options);

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_PROCESS_H_
