/*
 * Starts a child process on a terminal or on pipes, gathers its output and reports how it ended.
 * The constructor forks and Exec turns the fork into the program; ReadUntil and WaitAll move
 * output through Drain into result_, and Reap collects the exit status once the output has closed.
 * One deadline, taken at construction, covers both reading and reaping. The KELBRY helpers put a
 * faked clock into the environment and then take the same path.
 */
#include "testing/posix/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "testing/posix/faketime_segments.h"
#include "testing/wait_for.h"

namespace kelbry::testing {
namespace {

// Runs in the forked child: 126 means its directory could not be entered, 127 that the exec
// failed. It leaves by _exit, so the runner's exit handlers and unflushed streams, copied by the
// fork, do not run a second time.
[[noreturn]] void Exec(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  if (options.file_size_limit != 0) {
    const rlimit limit{options.file_size_limit, options.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // A shell's dispositions, not the test runner's.
  for (int number : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                     SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
    signal(number, SIG_DFL);
  }
  // Blocked signals stay blocked across an exec, so the mask is emptied here.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Whatever terminal the tests run from (TERM=dumb in an editor or CI), a
  // run's TERM is the one its test gives.
  unsetenv("TERM");
  // Set after the unsetenv, so a TERM from the test survives. The 1 overwrites inherited values,
  // and of two entries with one name the later wins.
  for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Last: the test runner's own image is far larger.
  if (options.address_space_limit != 0) {
    const rlimit limit{options.address_space_limit, options.address_space_limit};
    setrlimit(RLIMIT_AS, &limit);
  }
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

ProcessOptions InDir(const std::string& dir) {
  ProcessOptions options;
  options.cwd = dir;
  return options;
}

// A timeout of zero or less means no deadline. faketime_ keeps the shared pair in existence for as
// long as this object, since the pair is removed with its last owner.
Child::Child(const std::vector<std::string>& argv, const ProcessOptions& options)
    : read_limit_(options.read_limit),
      deadline_(options.timeout.count() > 0
                    ? std::chrono::steady_clock::now() + options.timeout
                    : std::chrono::steady_clock::time_point::max()),
      faketime_(options.faketime) {
  if (options.terminal) {
    fds_[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (fds_[0] < 0 || grantpt(fds_[0]) != 0 || unlockpt(fds_[0]) != 0 ||
        ptsname_r(fds_[0], name, sizeof name) != 0) {
      std::abort();
    }
    // Sized before the fork, so the program finds 25 rows of 80 columns from its start.
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(fds_[0], TIOCSWINSZ, &size);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      // Opened after setsid, the terminal becomes the session's own.
      const int slave = open(name, O_RDWR);
      if (slave < 0) _exit(126);
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
      if (slave > STDERR_FILENO) close(slave);
      Exec(argv, options);
    }
  } else {
    int out[2];
    int err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) std::abort();
    if (options.separate_error && pipe2(err, O_CLOEXEC) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      // A group of its own, so a timeout ends whatever the child started.
      setpgid(0, 0);
      // The copies made by dup2 do not carry O_CLOEXEC: they survive the exec while the pipe's own
      // descriptors close.
      dup2(out[1], STDOUT_FILENO);
      dup2(options.separate_error ? err[1] : out[1], STDERR_FILENO);
      const int null_in = open("/dev/null", O_RDONLY);
      dup2(null_in, STDIN_FILENO);
      Exec(argv, options);
    }
    setpgid(pid_, pid_);  // as the child does, whichever runs first
    // While the parent kept a write end open, the pipe would not report its end after the child is
    // gone.
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
  }
  if (pid_ < 0) std::abort();
}

// A child not yet reaped is killed with its group and waited for. Once reaped, its pid may belong
// to another process, so reaped_ bars the kill.
Child::~Child() {
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
  if (!reaped_) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Child::ReadUntil(std::string_view text) {
  // The whole output is searched, so text that came before this call counts too. Searching before
  // asking Open also finds text that arrived just ahead of the close.
  while (result_.output.find(text) == std::string::npos) {
    if (!Open() || TimedOut()) return false;
    Drain({this});
  }
  return true;
}

// Needs a child on a terminal, where fds_[0] both reads and writes; on pipes it is a read end, the
// write fails and the runner aborts.
void Child::Type(std::string_view keys) {
  if (write(fds_[0], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    std::abort();
  }
}

// Returns true once the stop has taken effect, false if the child ended first. Only the child
// itself is stopped, not its group, and its deadline runs on meanwhile.
bool Child::Hold() {
  kill(pid_, SIGSTOP);
  siginfo_t info{};
  // Not reaped: an end that came first is still Wait's.
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) std::abort();
  }
  return info.si_code == CLD_STOPPED;
}

void Child::Release() { kill(pid_, SIGCONT); }

ProcessResult Child::Wait() { return WaitAll({this}).front(); }

// The children are drained together, so one does not block on a full pipe while another is waited
// for. Results keep the order of the children.
std::vector<ProcessResult> Child::WaitAll(const std::vector<Child*>& children) {
  while (std::any_of(children.begin(), children.end(), [](Child* c) { return c->Open(); })) {
    Drain(children);
  }
  std::vector<ProcessResult> results;
  for (Child* child : children) results.push_back(child->Reap());
  return results;
}

bool Child::TimedOut() {
  if (std::chrono::steady_clock::now() < deadline_) return false;
  // The kill goes out once, however often this is asked.
  if (!result_.timed_out) {
    result_.timed_out = true;
    // A session of its own on a terminal, else a group: all it started.
    kill(-pid_, SIGKILL);
  }
  return true;
}

// One wait for output of any of the children, and what it brings.
void Child::Drain(const std::vector<Child*>& children) {
  std::vector<pollfd> polls;
  std::vector<std::pair<Child*, int>> polled;  // child, which of its fds
  for (Child* child : children) {
    for (int i = 0; i < 2; ++i) {
      if (child->fds_[i] < 0) continue;
      polls.push_back({child->fds_[i], POLLIN, 0});
      polled.emplace_back(child, i);
    }
  }
  // Without descriptors poll would only sleep out its 100 ms.
  if (polls.empty()) return;
  // The short wait lets deadlines be checked while the children are silent. After EINTR the
  // revents are still the zeros set above, so the pass does no more than that.
  if (poll(polls.data(), polls.size(), 100) < 0 && errno != EINTR) std::abort();
  for (std::size_t p = 0; p < polls.size(); ++p) {
    auto [child, i] = polled[p];
    if (polls[p].revents == 0) {
      child->TimedOut();  // the kill closes its output
      continue;
    }
    std::string& sink = i == 0 ? child->result_.output : child->result_.error;
    char buffer[4096];
    std::size_t want = sizeof buffer;
    if (i == 0 && child->read_limit_ != 0) {
      // With a limit of 5000 a first read of 4096 leaves 904 for the next. The difference stays
      // above zero, because the descriptor is closed once the limit is reached.
      want = std::min(want, child->read_limit_ - sink.size());
    }
    // A terminal whose last writer has gone gives EIO, a pipe its end.
    const ssize_t got = read(child->fds_[i], buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) sink.append(buffer, static_cast<std::size_t>(got));
    const bool limit_reached =
        i == 0 && child->read_limit_ != 0 && sink.size() >= child->read_limit_;
    if (got <= 0 || limit_reached) {
      close(child->fds_[i]);
      child->fds_[i] = -1;
    }
  }
}

ProcessResult Child::Reap() {
  // The status can be collected only once, so later calls get the stored result.
  if (reaped_) return result_;
  int status = 0;
  const auto exited = [this, &status] {
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) < 0) {
      if (errno != EINTR) std::abort();
    }
    return done == pid_;
  };
  // Its output has closed; its end is waited for until its time is up.
  if (!PollUntil(exited, deadline_)) {
    // The kill comes first, so the blocking wait after it has an end to wait for.
    TimedOut();
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) std::abort();
    }
  }
  reaped_ = true;
  if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  return result_;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  return Child(argv, options).Wait();
}

// Changes the caller's options as well as returning the arguments, so the same options must go on
// to the Child.
std::vector<std::string> KelbryCommand(const std::vector<std::string>& args,
                                       const std::string& date, int speed,
                                       ProcessOptions& options) {
  options.env.emplace_back("LD_PRELOAD", KELBRY_FAKETIME_LIBRARY);
  // A speed of 100 gives "x100": the clock starts at noon of the date and runs a hundred times as
  // fast.
  options.env.emplace_back("FAKETIME", "@" + date + " 12:00:00 x" + std::to_string(speed));
  options.faketime = std::make_shared<const FaketimeSegments>();
  options.env.emplace_back("FAKETIME_SHARED", options.faketime->Shared());
  // A sanitized build sees faketime's library loaded before its runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env.emplace_back("ASAN_OPTIONS",
                           std::string(asan ? asan : "") + ":verify_asan_link_order=0");
  std::vector<std::string> argv = {KELBRY_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::unique_ptr<Child> StartKelbry(const std::vector<std::string>& args,
                                   const std::string& date, int speed, ProcessOptions options) {
  const std::vector<std::string> argv = KelbryCommand(args, date, speed, options);
  return std::make_unique<Child>(argv, options);
}

ProcessResult RunKelbry(const std::vector<std::string>& args, const std::string& date,
                        ProcessOptions options) {
  // At 100, a pause of 5 seconds in the program takes about 50 ms.
  return StartKelbry(args, date, 100, std::move(options))->Wait();
}

}  // namespace kelbry::testing
