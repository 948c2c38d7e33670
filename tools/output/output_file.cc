/*
 * Vets the name a helper is to write to, then carries its text to standard output or to a file.
 * RefusedOutput gives a reason or an empty string, and RefuseOutput prints such a reason;
 * WriteOutput does not check the name itself, so a caller has to ask first. For a file,
 * WriteOutput takes a ReplacedFile through Open, Write, Finish and Place, and any early return
 * leaves the cleanup to its destructor.
 */
#include "output/output_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "config/read_config.h"
#include "driver/diagnostic.h"
#include "host/scratch_line.h"
#include "output/replaced_file.h"
#include "platform/stop_signal.h"
#include "text/text.h"

namespace kelbry {
namespace {

// The name the system gives a file so named: Windows drops trailing dots
// and blanks, so "USER.LST." there is USER.LST itself.
std::string SystemName(std::string name) {
#ifdef _WIN32
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
#endif
  // Upper case makes the comparisons below blind to case, so "x.Clr" is caught as ".CLR".
  return UpperText(name);
}

int Failed(std::string_view program, std::string_view name, std::string_view error) {
  std::fprintf(stderr, "%.*s: %s: %s\n", static_cast<int>(program.size()), program.data(),
               ShowUtf8(name).c_str(), ShowUtf8(error).c_str());
  return 1;
}

}  // namespace

std::string RefusedOutput(const std::string& output, const std::vector<std::string>& inputs) {
  const std::string given = std::filesystem::path(output).filename().string();
  const std::string name = SystemName(given);
  const std::string extension = std::filesystem::path(name).extension().string();
#ifdef _WIN32
  // A colon names a stream of another file, USER.LST:x of USER.LST.
  if (given.find(':') != std::string::npos) return "names a stream of another file";
#endif
  // Only the last extension counts: "LOGON.CLR.html" yields ".HTML" and passes.
  if (extension == ".MSG" || extension == ".CLR") {
    return "a listing's name (.MSG or .CLR)";
  }
  constexpr std::array<std::string_view, 4> kKept = {"STATUS.DAT", "USER.LST", kConfigFileName,
                                                     kScratchFileName};
  if (std::find(kKept.begin(), kKept.end(), name) != kKept.end()) {
    return "the name of a file of the host or of kelbry";
  }
  // A path ending in a slash, such as "/srv/www/", has an empty filename.
  if (name.empty() || name == "." || name == "..") return "names no file";
  for (const std::string& input : inputs) {
    std::error_code code;
    // Compares the files themselves, not their spelling. An output that does not exist yet sets
    // the code and gives false, so it passes.
    if (std::filesystem::equivalent(input, output, code)) return "a file being read";
  }
  return "";
}

int RefuseOutput(std::string_view program, const std::string& output, const std::string& why) {
  std::fprintf(stderr, "%.*s: --output %s: %s\n", static_cast<int>(program.size()),
               program.data(), ShowUtf8(output).c_str(), ShowUtf8(why).c_str());
  return 2;
}

int WriteOutput(std::string_view program, const std::optional<std::string>& output,
                std::string_view what, const std::function<void(const OutputSink&)>& make) {
  if (!output) {
    make([](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
    // The sink ignores what fwrite returns; the stream's error flag remembers a failed piece, and
    // the flush brings out errors still held back by buffering.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      return Failed(program, "writing " + std::string(what), std::strerror(errno));
    }
    return 0;
  }
  std::string error;
  ReplacedFile file(*output);
  if (!file.Open(error)) return Failed(program, *output, error);
  make([&file](std::string_view piece) { file.Write(piece); });
  if (!file.Finish(error)) return Failed(program, *output, error);
  // Stopped before the rename, the old file stands and the new one goes.
  if (StopSignal() != 0) return 1;
  if (!file.Place(error)) return Failed(program, *output, error);
  return 0;
}

}  // namespace kelbry
