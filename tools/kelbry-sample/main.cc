// kelbry-sample: writes a sample host directory to run KELBRY on.
#ifdef _WIN32
#include <windows.h>
#endif

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kelbry-sample/sample_board.h"
#include "kelbry-sample/usage.h"

namespace {

// The exit code tells a wrong command line, 2, from a board that could not be written, 1.
constexpr int kBadUsage = 2;
constexpr int kIoFailure = 1;

void PrintUsage(std::FILE* out) { std::fputs(kelbry::SampleUsageText().c_str(), out); }

// Hands back the exit code, so that main can report and leave in one statement.
int BadUsage(const std::string& message) {
  std::fprintf(stderr, "kelbry-sample: %s\nTry 'kelbry-sample --help'.\n", message.c_str());
  return kBadUsage;
}

// Takes digits and nothing else. An empty text, a sign, a leading blank, a tail as in "12x" and a
// number past 64 bits all give nullopt.
std::optional<std::uint64_t> ParseCount(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// This program's own file, to find the kelbry installed or built beside it;
// empty when it cannot be told.
std::filesystem::path ProgramPath() {
#ifdef _WIN32
  // A path too long for the buffer is cut and the length returned equals the buffer's size, so a
  // length below that size is the proof of a whole path. Otherwise the buffer is doubled and the
  // call repeated.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(),
                                              static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::filesystem::path(buffer.data(), buffer.data() + length);
    buffer.resize(buffer.size() * 2);
  }
#else
  // With an error code the call does not throw, and a failure gives the empty path.
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  kelbry::SampleOptions options;
  std::optional<std::string> directory;
  std::optional<std::string> today;

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Acts as soon as it is reached: later words are not looked at, but a mistake before it is
    // reported first.
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("kelbry-sample (kelbry) " KELBRY_VERSION);
      return 0;
    }
    if (arg == "--force") {
      options.force = true;
      continue;
    }
    if (!arg.starts_with("--")) {
      if (directory) return BadUsage("only one directory may be given");
      directory = std::string(arg);
      continue;
    }
    std::string name(arg);
    std::optional<std::string> value;
    // Split at the first equals sign, so "--title=A=B" gives the title "A=B".
    if (std::size_t equals = arg.find('='); equals != std::string_view::npos) {
      name = std::string(arg.substr(0, equals));
      value = std::string(arg.substr(equals + 1));
    }
    // Comes before the value is fetched, so an unknown option at the end of the line is called
    // unknown and not short of a value. "--force=1" ends here too, as it is not the plain flag
    // matched above.
    if (name != "--records" && name != "--days" && name != "--seed" && name != "--today" &&
        name != "--title" && name != "--dos-dir") {
      return BadUsage("unknown option " + name);
    }
    if (!value) {
      // The next word is the value even if it starts with dashes, and stepping i keeps it from
      // being read again as an argument.
      if (i + 1 >= argc) return BadUsage(name + " needs a value");
      value = argv[++i];
    }
    if (name == "--today") {
      today = *value;
    } else if (name == "--title") {
      options.title = *value;
    } else if (name == "--dos-dir") {
      options.dos_dir = *value;
    } else {
      const std::optional<std::uint64_t> number = ParseCount(*value);
      if (!number) return BadUsage(name + " needs a whole number, not \"" + *value + "\"");
      if (name == "--records") {
        // Each limit is checked on the 64-bit number before the cast; 4294967297 would otherwise
        // be narrowed to 1.
        if (*number > kelbry::kMaxSampleRecords) {
          return BadUsage("--records must be at most " +
                          std::to_string(kelbry::kMaxSampleRecords));
        }
        options.records = static_cast<std::uint32_t>(*number);
      } else if (name == "--days") {
        if (*number < 1 || *number > static_cast<std::uint64_t>(kelbry::kMaxSampleDays)) {
          return BadUsage("--days must be in the range 1-" +
                          std::to_string(kelbry::kMaxSampleDays));
        }
        options.days = static_cast<int>(*number);
      } else {
        // Of the names let through above, --seed is the one left.
        if (*number > UINT32_MAX) return BadUsage("--seed must be at most 4294967295");
        options.seed = static_cast<std::uint32_t>(*number);
      }
    }
  }
  if (!directory) return BadUsage("no directory given");
  options.directory = *directory;
  // The date is read after the loop, so the last --today counts. The clock is asked just when none
  // was given.
  if (today) {
    const auto date = kelbry::ParseIsoDate(*today);
    if (!date) return BadUsage("--today needs a date YYYY-MM-DD, not \"" + *today + "\"");
    options.today = *date;
  } else {
    options.today = kelbry::LocalToday();
  }
  // The whole set of options is checked before anything is written.
  if (std::string problem = kelbry::CheckSampleOptions(options); !problem.empty()) {
    return BadUsage(problem);
  }

  kelbry::SampleSummary summary;
  // From here on a failure concerns the files and not the command line, hence the other exit code.
  if (std::string error = kelbry::WriteSampleBoard(options, summary); !error.empty()) {
    std::fprintf(stderr, "kelbry-sample: %s\n", error.c_str());
    return kIoFailure;
  }
  const std::string tool_dir = ProgramPath().parent_path().string();
  const char* path = std::getenv("PATH");
  const kelbry::KelbryCommand kelbry =
      kelbry::FindKelbry(tool_dir, path == nullptr ? "" : path);
  std::fputs(kelbry::SummaryText(options, summary, kelbry).c_str(), stdout);
  return 0;
}
