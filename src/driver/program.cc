#include "driver/program.h"

#include <new>
#include <string>

#include "config/read_config.h"
#include "driver/banner.h"
#include "driver/command_line.h"
#include "driver/exit_codes.h"
#include "host/read_status.h"
#include "host/scan_users.h"
#include "listing/write_listing.h"
#include "platform/dos/dos_error.h"
#include "platform/run_end.h"
#include "platform/stop_signal.h"
#include "text/text.h"

namespace kelbry {

namespace {

[[noreturn]] void ShowUsage(Console& console) {
  ShowBanner(console, "Program Status for " + std::string(ProgramName), ProgramName,
             HostVersion, ProgramVersion);
  console.SetWindow(1, 8, 80, 23);
  console.WriteLine("The first parameter passed to this program must be the path to the ");
  console.WriteLine("STATUS.DAT file.");
  console.WriteLine("");
  console.WriteLine("Please read the documentation for correct usage of this program.");
  console.Pause(10000);
  EndRun(kExitFailure);
}

void Run(Env& env, std::string_view command_tail) {
  ShareState share{.dos_major = env.dos_major};
  std::string host_dir;
  StatusRecord status;
  ListConfig config;
  StartUp(env, share, command_tail, host_dir, status);
  ShowBanner(env.console, ProgramTitle, ProgramName, HostVersion, ProgramVersion);
  ReadConfig(env, share, config);
  ScanUsers(env, share, status, config);
  WriteListing(env, status, config);
}

}  // namespace

void StartUp(Env& env, ShareState& share, std::string_view command_tail,
             std::string& host_dir, StatusRecord& status) {
  env.console.SetWindow(1, 1, 80, 24);
  env.console.ClearWindow();
  if (CallsForUsage(command_tail)) ShowUsage(env.console);
  const std::string parameter = SplitParameters(command_tail).front();
  host_dir = CutText(UpperText(parameter));
  ReadStatus(env, share, host_dir, status, CutText(parameter));
}

int RunProgram(Env& env, std::string_view command_tail) {
  // Every run starts before it, also one of many in a test's process.
  ReturnBeforePointOfNoReturn();
  int exit_code = kExitSuccess;
  try {
    try {
      Run(env, command_tail);
      // The end of the log may fail to reach its reader too.
      env.console.Finish();
    } catch (const std::bad_alloc&) {
      RunTimeError(env.console, dos::kHeapOverflow, "heap");
    } catch (const ConsoleFailed& failed) {
      // The display writes no more, so the report cannot fail in turn.
      RunTimeError(env.console, failed.error, "Console");
    }
  } catch (const RunEnded& end) {
    exit_code = end.exit_code;
  } catch (const ConsoleFailed& failed) {
    exit_code = failed.error;  // while the heap's report was shown
  }
  try {
    env.console.Finish();
  } catch (const ConsoleFailed&) {
    // Nothing more can be said on a console that has failed.
  }
  return exit_code;
}

}  // namespace kelbry
