// Reading KELBRY.CFG from the current directory.
#ifndef KELBRY_CONFIG_READ_CONFIG_H_
#define KELBRY_CONFIG_READ_CONFIG_H_

#include "config/list_config.h"
#include "host/share.h"
#include "platform/env.h"

namespace kelbry {

inline constexpr char kConfigFileName[] = "KELBRY.CFG";

// Opens the message area (rows 8-24, white on black), fills `config` from
// its defaults, today's date and the file, and shows the progress. Every
// failure is reported there and ends the run.
void ReadConfig(Env& env, ShareState& share, ListConfig& config);

}  // namespace kelbry

#endif  // KELBRY_CONFIG_READ_CONFIG_H_
