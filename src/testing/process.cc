/*
 * Starts a program with fork and execvp, collects its output through one or two pipes and turns
 * its wait status into a ProcessResult. RunProcess sets up the child and hands the pipes' read
 * ends to Drain, which closes them; only then is the child reaped. RunKelbry is the same run with
 * the faketime command line and sanitizer setting added.
 */
#include "testing/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kelbry::testing {
namespace {

// Reads both pipes to their ends together, so that a child filling one of
// them never waits on a parent reading the other.
void Drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  // Without a separate error pipe err_fd is -1, an entry poll skips and leaves with revents 0.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_fds = err_fd >= 0 ? 2 : 1;
  char buffer[4096];
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed pipe may report only POLLHUP, and the
      // read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(got));
    }
  }
}

}  // namespace

ProcessOptions InDir(const std::string& dir) {
  ProcessOptions options;
  options.cwd = dir;
  return options;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int out[2];
  int err[2] = {-1, -1};
  // Close-on-exec drops the original pipe ends at execvp, while the copies dup2 makes on 1 and 2
  // stay open.
  if (pipe2(out, O_CLOEXEC) != 0) std::abort();
  if (options.separate_error && pipe2(err, O_CLOEXEC) != 0) std::abort();
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(options.separate_error ? err[1] : out[1], STDERR_FILENO);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    // Setup failures show as exit codes: 126 when the directory cannot be entered, 127 when the
    // program cannot be started.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit != 0) {
      // An ignored signal stays ignored across execvp, so a write past the limit fails with EFBIG
      // instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{options.file_size_limit, options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // While the parent held a write end, Drain would never see the end of the output.
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  ProcessResult result;
  Drain(out[0], err[0], result.output, result.error);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Just one of these applies, so the other field keeps its default: exit 3 gives exit_code 3 and
  // signal 0, a SIGKILL gives -1 and 9.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::vector<std::string> KelbryCommand(const std::vector<std::string>& args,
                                       const std::string& date) {
  // For 1995-01-05 the setting reads "@1995-01-05 12:00:00 x100": the clock starts at noon and
  // runs on a hundredfold.
  std::vector<std::string> argv = {"faketime", "-f", "@" + date + " 12:00:00 x100",
                                   KELBRY_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::pair<std::string, std::string> KelbrySanitizerEnv() {
  // A sanitized build sees faketime's library loaded before its runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The child's variable is replaced whole, so the caller's options are carried over:
  // detect_leaks=0 becomes detect_leaks=0:verify_asan_link_order=0.
  return {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
}

ProcessResult RunKelbry(const std::vector<std::string>& args, const std::string& date,
                        ProcessOptions options) {
  // Added last, so it wins over an ASAN_OPTIONS entry already in the options.
  options.env.push_back(KelbrySanitizerEnv());
  return RunProcess(KelbryCommand(args, date), options);
}

}  // namespace kelbry::testing
