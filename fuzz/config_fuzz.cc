// KELBRY.CFG as any bytes at all, read by the real ReadConfig: it either
// ends the run with its failure code or leaves every setting in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/read_config.h"
#include "driver/exit_codes.h"
#include "fuzz_check.h"
#include "platform/clock.h"
#include "platform/dos/console.h"
#include "platform/run_end.h"
#include "testing/fake_clock.h"
#include "testing/memory_files.h"

namespace kelbry::fuzz {
namespace {

// Called only when ReadConfig returns normally; a run that ended by exception may leave the config
// half filled, so it is not checked.
void RequireInRange(const ListConfig& config) {
  const std::string& name = config.OutputName;
  Require(!name.empty() && name.size() <= 8, "OutputName not 1-8 characters");
  // In a DOS path these characters separate directory, drive and extension, so the name must be a
  // bare base name of up to eight characters.
  Require(name.find_first_of("\\:.") == std::string::npos, "OutputName holds \\, : or .");
  Require(config.LogDays >= 1 && config.LogDays <= 365, "LogDays outside 1-365");
  Require(config.ForeColor <= 15, "ForeColor outside 0-15");
  Require(config.BackColor <= 7, "BackColor outside 0-7");
  Require(config.PageLength >= 1 && config.PageLength <= 24, "PageLength outside 1-24");
  Require(config.Today == "12/22/26", "Today is not the clock's date");
}

}  // namespace
}  // namespace kelbry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelbry;
  using kelbry::fuzz::Require;
  const std::string file = fuzz::Bytes(data, size);
  MemoryFileSystem files;
  files.SetFile(kConfigFileName, file);
  // RequireInRange expects this date as "12/22/26", month first with a two-digit year; change both
  // together.
  FakeClock clock({2026, 12, 22});
  Console console(nullptr, clock);
  Env env{files, console, clock};
  ShareState share;
  ListConfig config;
  try {
    ReadConfig(env, share, config);
    // Skipped when ReadConfig throws. Any exception other than RunEnded leaves this function
    // uncaught, which the fuzzer reports as a crash.
    fuzz::RequireInRange(config);
  } catch (const RunEnded& end) {
    Require(end.exit_code == kExitFailure, "ReadConfig ended with another code than 1");
  }
  // From here on the checks apply to both outcomes, so a failing read must also close the file and
  // restore the open mode.
  fuzz::RequireConsoleSane(console);
  Require(files.open_files == 0, "KELBRY.CFG left open");
  Require(share.OpenMode == 0x02, "the default open mode was not restored");
  Require(files.Contents(kConfigFileName) == file, "KELBRY.CFG was changed");
  return 0;
}
