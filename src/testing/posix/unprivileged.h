// Checks of permissions, run as a user they hold for. Root passes every
// access check, so a root process runs them as nobody (with setpriv, or as
// setpriv does for a child of its own); any other process as itself.
#ifndef KELBRY_TESTING_UNPRIVILEGED_H_
#define KELBRY_TESTING_UNPRIVILEGED_H_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelbry::testing {

struct Unprivileged {
  uid_t uid;
  gid_t gid;
  std::string user;
  std::string group;
  bool switches;  // this process is root and runs the checks as `user`
};

// The user the checks run as, or nothing with `why_not` saying why none
// can be had here.
std::optional<Unprivileged> FindUnprivileged(std::string& why_not);
// The same for running programs as that user, which takes setpriv.
std::optional<Unprivileged> FindUnprivilegedForPrograms(std::string& why_not);

// `argv` run as that user, with `env` set for the program alone (through
// env(1) after the switch): a preloaded library, say, would otherwise be
// loaded into setpriv as root and leave shared state the user cannot open.
std::vector<std::string> AsUnprivileged(
    const Unprivileged& who, std::vector<std::string> argv,
    const std::vector<std::pair<std::string, std::string>>& env = {});

// The same for a program of the build, run from a copy in `dir`: the user
// may not be able to reach the build's own directory.
std::vector<std::string> AsUnprivilegedFromCopy(
    const Unprivileged& who, std::vector<std::string> argv, const std::filesystem::path& dir,
    const std::vector<std::pair<std::string, std::string>>& env = {});

struct ChildOutcome {
  bool ran = false;    // false: the child could not become the user
  std::string result;  // what `body` returned, or why it could not run
};

// Runs `body` in a forked child as that user.
ChildOutcome RunAsUnprivileged(const Unprivileged& who, const std::function<std::string()>& body);

// Gives `path` (a directory or file the test made) to that user.
void GiveTo(const Unprivileged& who, const std::filesystem::path& path);

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_UNPRIVILEGED_H_
