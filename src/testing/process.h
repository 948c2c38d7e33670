// Runs a program of the build in a child process, as a sysop's shell or
// cron would: its own working directory, output to a pipe, or to an 80 x 25
// pseudo-terminal as on a sysop's screen. The output is drained while the
// child runs, so it never blocks on it; a child that hangs is killed when
// its time is up, and the test fails.
#ifndef KELBRY_TESTING_PROCESS_H_
#define KELBRY_TESTING_PROCESS_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kelbry::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when it ended by a signal
  int signal = 0;
  bool timed_out = false;  // killed when its time was up
  std::string output;  // standard output and standard error together
};

struct ProcessOptions {
  std::string cwd;
  // The largest file the child may write (RLIMIT_FSIZE), as `ulimit -f`
  // sets it; 0 for no limit. SIGXFSZ keeps its default action, which kills.
  rlim_t file_size_limit = 0;
  // Set in the child's environment (TZ, for example).
  std::vector<std::pair<std::string, std::string>> env;
  // Standard input, output and error on an 80 x 25 pseudo-terminal (a
  // session of its own) instead of /dev/null and a pipe.
  bool terminal = false;
  // Read this many bytes of the output, then close the read end as `head`
  // does; 0 reads everything.
  std::size_t read_limit = 0;
  // A child still running after this long is killed with all it started
  // (0: no limit), so a hang fails the test instead of stalling it.
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

inline ProcessOptions InDir(const std::string& dir) {
  ProcessOptions options;
  options.cwd = dir;
  return options;
}

class Child {
 public:
  Child(const std::vector<std::string>& argv, const ProcessOptions& options)
      : read_limit_(options.read_limit),
        deadline_(options.timeout.count() > 0
                      ? std::chrono::steady_clock::now() + options.timeout
                      : std::chrono::steady_clock::time_point::max()) {
    int child_end = -1;
    if (options.terminal) {
      fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      char name[128];
      if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0 ||
          ptsname_r(fd_, name, sizeof name) != 0) {
        std::abort();
      }
      winsize size{};
      size.ws_row = 25;
      size.ws_col = 80;
      ioctl(fd_, TIOCSWINSZ, &size);
      pid_ = fork();
      if (pid_ == 0) {
        setsid();
        // Opened after setsid, the terminal becomes the session's own.
        int slave = open(name, O_RDWR);
        if (slave < 0) _exit(126);
        ioctl(slave, TIOCSCTTY, 0);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
        if (slave > STDERR_FILENO) close(slave);
        Exec(argv, options);
      }
    } else {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
      fd_ = fds[0];
      child_end = fds[1];
      pid_ = fork();
      if (pid_ == 0) {
        // A group of its own, so a timeout ends whatever the child started.
        setpgid(0, 0);
        dup2(child_end, STDOUT_FILENO);
        dup2(child_end, STDERR_FILENO);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, STDIN_FILENO);
        Exec(argv, options);
      }
      setpgid(pid_, pid_);  // as the child does, whichever runs first
      close(child_end);
    }
    if (pid_ < 0) std::abort();
  }

  ~Child() {
    if (fd_ >= 0) close(fd_);
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& output() const { return result_.output; }

  // Reads until `text` has appeared in the output; false when the child
  // closed its output or ran out of time first.
  bool ReadUntil(std::string_view text) {
    while (result_.output.find(text) == std::string::npos) {
      if (fd_ < 0 || TimedOut()) return false;
      std::vector<Child*> one = {this};
      Drain(one);
    }
    return true;
  }

  // Types on the terminal's keyboard (a Ctrl-C is "\x03").
  void Type(std::string_view keys) {
    if (write(fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "cannot type on the terminal";
    }
  }

  // Reads the output to its end and reaps the child.
  ProcessResult Wait() {
    std::vector<Child*> one = {this};
    return WaitAll(one).front();
  }

  // Drains all the children's output at once until each has closed it,
  // then reaps them.
  static std::vector<ProcessResult> WaitAll(const std::vector<Child*>& children) {
    for (;;) {
      bool open = false;
      for (Child* child : children) open = open || child->fd_ >= 0;
      if (!open) break;
      Drain(children);
    }
    std::vector<ProcessResult> results;
    for (Child* child : children) results.push_back(child->Reap());
    return results;
  }

 private:
  [[noreturn]] static void Exec(const std::vector<std::string>& argv,
                                const ProcessOptions& options) {
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit != 0) {
      rlimit limit{options.file_size_limit, options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The test runner's own dispositions are not the shell's.
    for (int number : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }

  bool TimedOut() {
    if (std::chrono::steady_clock::now() < deadline_) return false;
    if (!result_.timed_out) {
      result_.timed_out = true;
      kill(-pid_, SIGKILL);  // a session of its own on a terminal, else its group
      ADD_FAILURE() << "child " << pid_ << " still running when its time was up; killed\n"
                    << result_.output;
    }
    return true;
  }

  // One wait for output of any of the children, and what it brings.
  static void Drain(const std::vector<Child*>& children) {
    std::vector<pollfd> polls;
    std::vector<Child*> polled;
    for (Child* child : children) {
      if (child->fd_ < 0) continue;
      polls.push_back({child->fd_, POLLIN, 0});
      polled.push_back(child);
    }
    if (polls.empty()) return;
    poll(polls.data(), polls.size(), 100);
    for (std::size_t i = 0; i < polls.size(); ++i) {
      Child& child = *polled[i];
      if (polls[i].revents == 0) {
        child.TimedOut();  // the kill closes its output
        continue;
      }
      char buffer[4096];
      std::size_t want = sizeof buffer;
      if (child.read_limit_ != 0) {
        want = std::min(want, child.read_limit_ - child.result_.output.size());
      }
      // A terminal whose last writer has gone gives EIO, a pipe its end.
      const ssize_t got = read(child.fd_, buffer, want);
      if (got > 0) child.result_.output.append(buffer, static_cast<std::size_t>(got));
      const bool limit_reached =
          child.read_limit_ != 0 && child.result_.output.size() >= child.read_limit_;
      if (got <= 0 || limit_reached) {
        close(child.fd_);
        child.fd_ = -1;
      }
    }
  }

  ProcessResult Reap() {
    int status = 0;
    while (!reaped_) {
      pid_t done = waitpid(pid_, &status, TimedOut() ? 0 : WNOHANG);
      if (done == pid_) {
        reaped_ = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    return result_;
  }

  int fd_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::size_t read_limit_;
  std::chrono::steady_clock::time_point deadline_;
  ProcessResult result_;
};

inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const ProcessOptions& options = {}) {
  return Child(argv, options).Wait();
}

// KELBRY on the given command line under libfaketime: the date fixed to
// `date` (YYYY-MM-DD) at noon and every pause `speed` times shorter. The
// library is preloaded into KELBRY itself: the faketime program would
// stand between the test and KELBRY's signals and exit status.
inline std::vector<std::string> KelbryCommand(const std::vector<std::string>& args,
                                              const std::string& date, int speed,
                                              ProcessOptions& options) {
  options.env.emplace_back("LD_PRELOAD", KELBRY_FAKETIME_LIBRARY);
  options.env.emplace_back("FAKETIME", "@" + date + " 12:00:00 x" + std::to_string(speed));
  // A sanitized build sees faketime's library loaded before its runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") +
                                               ":verify_asan_link_order=0");
  std::vector<std::string> argv = {KELBRY_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

inline std::unique_ptr<Child> StartKelbry(const std::vector<std::string>& args,
                                          const std::string& date, int speed,
                                          ProcessOptions options) {
  const std::vector<std::string> argv = KelbryCommand(args, date, speed, options);
  return std::make_unique<Child>(argv, options);
}

inline ProcessResult RunKelbry(const std::vector<std::string>& args, const std::string& date,
                               ProcessOptions options) {
  return StartKelbry(args, date, 100, std::move(options))->Wait();
}

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_PROCESS_H_
