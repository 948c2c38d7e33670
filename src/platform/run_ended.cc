/*
 * Ends a run by exception, not exit(), so a catcher gets the code.
 */
#include "platform/run_ended.h"

namespace kelbry {

void EndRun(int exit_code) { throw RunEnded{exit_code}; }

}  // namespace kelbry
