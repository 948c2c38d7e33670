// The DOS command line: the program's arguments joined into one command
// tail, then split into parameters at every run of bytes of code 0x20 or
// below. There is no quoting.
#ifndef KELBRY_DRIVER_COMMAND_LINE_H_
#define KELBRY_DRIVER_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace kelbry {

// argv[1..] joined by single blanks.
std::string CommandTail(int argc, const char* const* argv);
std::vector<std::string> SplitParameters(std::string_view tail);
// Other than exactly one parameter: the usage screen's case.
bool CallsForUsage(std::string_view tail);

}  // namespace kelbry

#endif  // KELBRY_DRIVER_COMMAND_LINE_H_
