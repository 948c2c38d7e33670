// Everything the program asks of the machine, handed to every phase.
#ifndef KELBRY_PLATFORM_ENV_H_
#define KELBRY_PLATFORM_ENV_H_

#include "platform/clock.h"
#include "platform/dos/console.h"
#include "platform/files.h"

namespace kelbry {

struct Env {
  FileSystem& files;
  Console& console;
  Clock& clock;
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_ENV_H_
