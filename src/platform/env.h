// Everything the program asks of the machine, handed to every phase.
#ifndef KELBRY_PLATFORM_ENV_H_
#define KELBRY_PLATFORM_ENV_H_

#include <vector>

#include "platform/clock.h"
#include "platform/dos/console.h"
#include "platform/files.h"

namespace kelbry {

struct Env {
  FileSystem& files;
  Console& console;
  Clock& clock;
  // Lines for standard error that the run leaves however it ends, in the
  // order met and before the failure it may end on: a place tried before
  // the last, a fallback read in place of the user file.
  std::vector<FileFailure> notes = {};
  // The major DOS version the run answers to a get-version call; sharing
  // bits only mean something from 3 on.
  int dos_major = 5;
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_ENV_H_
