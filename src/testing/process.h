// Runs a program of the build in a child process, as a sysop's shell or
// cron would: its own working directory, input from /dev/null, output to
// a pipe.
#ifndef KELBRY_TESTING_PROCESS_H_
#define KELBRY_TESTING_PROCESS_H_

#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

namespace kelbry::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when it ended by a signal
  int signal = 0;
  std::string output;  // standard output, with standard error unless kept apart
  std::string error;   // standard error, when kept apart
};

struct ProcessOptions {
  std::string cwd;
  // The largest file the child may write (RLIMIT_FSIZE), with SIGXFSZ
  // ignored so a full "disk" shows as a failing write; 0 for no limit.
  rlim_t file_size_limit = 0;
  // Set in the child's environment (TZ, for example).
  std::vector<std::pair<std::string, std::string>> env;
  bool separate_error = false;
};

ProcessOptions InDir(const std::string& dir);

// argv[0] is looked up on PATH.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// KELBRY on the given command line under faketime: the date fixed to
// `date` (YYYY-MM-DD) at noon and every pause a hundred times shorter.
ProcessResult RunKelbry(const std::vector<std::string>& args, const std::string& date,
                        ProcessOptions options);
// What RunKelbry runs and sets in the environment, for a runner of another
// kind.
std::vector<std::string> KelbryCommand(const std::vector<std::string>& args,
                                       const std::string& date);
std::pair<std::string, std::string> KelbrySanitizerEnv();

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_PROCESS_H_
