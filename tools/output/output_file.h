// Where a helper writes what it makes: standard output, or with --output
// a file written beside its name and renamed into place. The same rules
// for every helper, so none of them can be pointed at the board's files.
#ifndef KELBRY_TOOLS_OUTPUT_OUTPUT_FILE_H_
#define KELBRY_TOOLS_OUTPUT_OUTPUT_FILE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbry {

using OutputSink = std::function<void(std::string_view)>;

// Why nothing may be written to `output`: a listing's name (.MSG or .CLR),
// one of the host's or kelbry's own file names, or the same file as one
// of `inputs`; empty when it may.
std::string RefusedOutput(const std::string& output, const std::vector<std::string>& inputs = {});

// Runs `make`, which writes through the sink it is given, into standard
// output or beside `output` and then into its place. A stop signal before
// the rename leaves the old file. Returns the exit status; a failure has
// its one line on standard error, "PROGRAM: ...", `what` naming the text
// written to standard output.
int WriteOutput(std::string_view program, const std::optional<std::string>& output,
                std::string_view what, const std::function<void(const OutputSink&)>& make);

// The line and exit status 2 for an --output that RefusedOutput refuses.
int RefuseOutput(std::string_view program, const std::string& output, const std::string& why);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_OUTPUT_OUTPUT_FILE_H_
