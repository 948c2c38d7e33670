// The run of the program: start-up, the phases in their order, the end.
#ifndef KELBRY_DRIVER_PROGRAM_H_
#define KELBRY_DRIVER_PROGRAM_H_

#include <string>
#include <string_view>

#include "driver/program_name.h"
#include "host/share.h"
#include "host/status_record.h"
#include "platform/env.h"

namespace kelbry {

// Clears the console, checks for exactly one parameter (else the usage
// screen ends the run) and reads the status record from that directory.
void StartUp(Env& env, ShareState& share, std::string_view command_tail,
             std::string& host_dir, StatusRecord& status);

// Runs the program on a DOS command tail; returns the exit code. The
// console is shown one last time before it returns.
int RunProgram(Env& env, std::string_view command_tail);

}  // namespace kelbry

#endif  // KELBRY_DRIVER_PROGRAM_H_
