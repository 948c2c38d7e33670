// A helper's command line split into its options and operands, by the
// rules every helper follows: --help and --version stand alone, a value
// comes as --name=VALUE or as the next word, "--" ends the options.
#ifndef KELBRY_TOOLS_OPTIONS_SCAN_OPTIONS_H_
#define KELBRY_TOOLS_OPTIONS_SCAN_OPTIONS_H_

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kelbry {

struct ScannedLine {
  bool help = false;
  bool version = false;
  // Each option as given, with its value when it takes one.
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;
};

// The line of `args` (argv without the program's name), or nothing with
// `error` set; the options named in `takes_value` take a value, no other
// does. Which names are known is the caller's to judge.
std::optional<ScannedLine> ScanOptions(const std::vector<std::string>& args,
                                       const std::set<std::string>& takes_value,
                                       std::string& error);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_OPTIONS_SCAN_OPTIONS_H_
