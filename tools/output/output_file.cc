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

namespace kelbry {
namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

int Failed(std::string_view program, std::string_view name, std::string_view error) {
  std::fprintf(stderr, "%.*s: %s: %s\n", static_cast<int>(program.size()), program.data(),
               ShowUtf8(name).c_str(), ShowUtf8(error).c_str());
  return 1;
}

}  // namespace

std::string RefusedOutput(const std::string& output, const std::vector<std::string>& inputs) {
  const std::string name = Upper(std::filesystem::path(output).filename().string());
  const std::string extension = Upper(std::filesystem::path(output).extension().string());
  if (extension == ".MSG" || extension == ".CLR") {
    return "a listing's name (.MSG or .CLR)";
  }
  constexpr std::array<std::string_view, 4> kKept = {"STATUS.DAT", "USER.LST", kConfigFileName,
                                                     kScratchFileName};
  if (std::find(kKept.begin(), kKept.end(), name) != kKept.end()) {
    return "the name of a file of the host or of kelbry";
  }
  if (name.empty() || name == "." || name == "..") return "names no file";
  for (const std::string& input : inputs) {
    std::error_code code;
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
