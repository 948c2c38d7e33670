// Runs a program of the build in a child process, as a sysop's shell or
// cron would: its own working directory, output to a pipe.
#ifndef KELBRY_TESTING_PROCESS_H_
#define KELBRY_TESTING_PROCESS_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace kelbry::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when it ended by a signal
  int signal = 0;
  std::string output;  // standard output and standard error together
  bool timed_out = false;  // killed after ProcessOptions::timeout
};

struct ProcessOptions {
  std::string cwd;
  // The largest file the child may write (RLIMIT_FSIZE), with SIGXFSZ
  // ignored so a full "disk" shows as a failing write; 0 for no limit.
  rlim_t file_size_limit = 0;
  // Set in the child's environment (TZ, for example).
  std::vector<std::pair<std::string, std::string>> env;
  // A child still running after this long is killed (0: no limit), so a
  // hang fails the test instead of stalling it.
  std::chrono::milliseconds timeout{0};
};

inline ProcessOptions InDir(const std::string& dir) {
  ProcessOptions options;
  options.cwd = dir;
  return options;
}

inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const ProcessOptions& options = {}) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so a timeout ends whatever the child started.
    setpgid(0, 0);
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit != 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{options.file_size_limit, options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);  // as the child does, whichever runs first
  close(fds[1]);
  ProcessResult result;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  for (;;) {
    if (options.timeout.count() > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{fds[0], POLLIN, 0};
      const int polled = left.count() <= 0 ? 0 : poll(&ready, 1, static_cast<int>(left.count()));
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) {
        kill(-pid, SIGKILL);
        result.timed_out = true;
        break;
      }
    }
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// KELBRY on the given command line under faketime: the date fixed to
// `date` (YYYY-MM-DD) at noon and every pause a hundred times shorter.
inline ProcessResult RunKelbry(const std::vector<std::string>& args, const std::string& date,
                               ProcessOptions options) {
  std::vector<std::string> argv = {"faketime", "-f", "@" + date + " 12:00:00 x100",
                                   KELBRY_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  // A sanitized build sees faketime's library loaded before its runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") +
                                               ":verify_asan_link_order=0");
  return RunProcess(argv, options);
}

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_PROCESS_H_
