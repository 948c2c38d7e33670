/*
 * Picks a user without root's rights and runs checks as that user, either as whole programs or as
 * a function in a forked child. Everything hangs on the switches flag: when false, commands gain
 * no setpriv prefix, the forked child keeps its identity and GiveTo does nothing. A caller first
 * obtains an Unprivileged from one of the two finders, then hands it to the other functions.
 */
#include "testing/posix/unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "testing/posix/process.h"

namespace kelbry::testing {
namespace {

// As setpriv --reuid --regid --clear-groups.
bool Become(const Unprivileged& who) {
  // The order matters: once the user id is given up, the process may no longer change its groups
  // or group id. Setting real, effective and saved ids together leaves no root id to return to.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(who.gid, who.gid, who.gid) == 0 &&
         ::setresuid(who.uid, who.uid, who.uid) == 0 && ::geteuid() == who.uid;
}

// A pipe may take only part of the text, so the rest is offered again from where the last write
// stopped.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::optional<Unprivileged> FindUnprivileged(std::string& why_not) {
  if (::geteuid() != 0) {
    const passwd* self = ::getpwuid(::geteuid());
    return Unprivileged{::geteuid(), ::getegid(), self ? self->pw_name : "", "", false};
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) {
    why_not = "running as root and there is no user nobody to run as";
    return std::nullopt;
  }
  const group* nogroup = ::getgrnam("nogroup");
  // Some systems have no group called nogroup, so the user's own primary group stands in.
  if (nogroup == nullptr) nogroup = ::getgrgid(nobody->pw_gid);
  if (nogroup == nullptr) {
    why_not = "running as root and user nobody has no group to run as";
    return std::nullopt;
  }
  return Unprivileged{nobody->pw_uid, nogroup->gr_gid, nobody->pw_name, nogroup->gr_name, true};
}

std::optional<Unprivileged> FindUnprivilegedForPrograms(std::string& why_not) {
  std::optional<Unprivileged> who = FindUnprivileged(why_not);
  // Without a switch setpriv is never used, so there is nothing to probe.
  if (!who || !who->switches) return who;
  const ProcessResult probe = RunProcess(AsUnprivileged(*who, {"true"}));
  // 127 is the customary exit code for a command that was not found.
  if (probe.exit_code == 127) {
    why_not = "running as root and setpriv (util-linux) is not installed";
    return std::nullopt;
  }
  if (probe.exit_code != 0) {
    why_not = "running as root and setpriv cannot run a program as " + who->user +
              " here (exit " + std::to_string(probe.exit_code) + "): " + probe.output;
    return std::nullopt;
  }
  return who;
}

std::vector<std::string> AsUnprivileged(
    const Unprivileged& who, std::vector<std::string> argv,
    const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> wrapped;
  if (who.switches) {
    // With user nobody, group nogroup and env TZ=UTC, {"ls"} becomes setpriv --reuid=nobody
    // --regid=nogroup --clear-groups -- env TZ=UTC ls.
    wrapped = {"setpriv", "--reuid=" + who.user, "--regid=" + who.group, "--clear-groups", "--"};
  }
  if (!env.empty()) {
    wrapped.push_back("env");
    for (const auto& [name, value] : env) wrapped.push_back(name + "=" + value);
  }
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

std::vector<std::string> AsUnprivilegedFromCopy(
    const Unprivileged& who, std::vector<std::string> argv, const std::filesystem::path& dir,
    const std::vector<std::pair<std::string, std::string>>& env) {
  const std::filesystem::path copy = dir / std::filesystem::path(argv.front()).filename();
  // Throws when `dir` already holds a file of that name, so each program can be copied into a
  // directory once.
  std::filesystem::copy_file(argv.front(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms(0755));
  argv.front() = copy.string();
  return AsUnprivileged(who, std::move(argv), env);
}

ChildOutcome RunAsUnprivileged(const Unprivileged& who, const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(fds[0]);
    if (who.switches && !Become(who)) {
      // The reason travels through the same pipe as a result would; exit status 1 tells the two
      // apart.
      WriteAll(fds[1], std::string("cannot become ") + who.user + ": " + std::strerror(errno));
      ::_exit(1);
    }
    // Leaving by _exit skips the exit handlers and stdio buffers inherited from the parent, which
    // would otherwise run or be flushed twice.
    WriteAll(fds[1], body());
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildOutcome outcome;
  char buffer[4096];
  // The parent has closed its own write end, so the read reports the end once the child is gone.
  // Reading before waitpid keeps a result larger than the pipe's buffer from blocking the child.
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    outcome.result.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal also counts as not run.
  outcome.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

void GiveTo(const Unprivileged& who, const std::filesystem::path& path) {
  if (who.switches && ::chown(path.c_str(), who.uid, who.gid) != 0) {
    throw std::runtime_error("cannot give " + path.string() + " to " + who.user);
  }
}

}  // namespace kelbry::testing
