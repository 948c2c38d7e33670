// kelbry-faketime-pair make|remove NAME: makes the semaphore and shared
// segment libfaketime attaches to, printing the value of FAKETIME_SHARED
// that names them, or removes them. For the scripts that run programs
// under the faked clock, which give each run a pair of its own as the test
// runner does; built with the Linux tests only.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "testing/posix/faketime_segments.h"

namespace {

constexpr char kUsage[] =
    "Usage: kelbry-faketime-pair make NAME\n"
    "       kelbry-faketime-pair remove NAME\n"
    "\n"
    "make    makes the semaphore /NAME-sem and the shared segment /NAME-shm,\n"
    "        replacing a pair of that name, and prints the value of\n"
    "        FAKETIME_SHARED that names them\n"
    "remove  removes them\n"
    "\n"
    "NAME is made of letters, digits, '-' and '_'; a pair is named by the\n"
    "process that owns it, so that no other process makes one of its name.\n";

bool Plain(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string_view verb = argc == 3 ? argv[1] : "";
  if ((verb != "make" && verb != "remove") || !Plain(argv[2])) {
    std::fputs("kelbry-faketime-pair: usage: kelbry-faketime-pair make|remove NAME (--help says more)\n",
               stderr);
    return 2;
  }
  const std::string name = "/" + std::string(argv[2]);
  if (verb == "remove") {
    kelbry::testing::RemoveFaketimePair(name);
    return 0;
  }
  if (!kelbry::testing::MakeFaketimePair(name)) {
    std::fprintf(stderr, "kelbry-faketime-pair: cannot make %s-sem and %s-shm: %s\n", name.c_str(),
                 name.c_str(), std::strerror(errno));
    return 1;
  }
  std::printf("%s\n", kelbry::testing::FaketimeShared(name).c_str());
  return 0;
}
