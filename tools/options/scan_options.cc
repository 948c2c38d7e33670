/*
 * Sorts a program's arguments into options and operands in one left-to-right pass that ends at the
 * first error. The lone --help and --version are settled before the loop, so meeting one inside it
 * means it has company and is an error. Options keep their order and repeats.
 */
#include "options/scan_options.h"

#include <cstddef>

namespace kelbry {

std::optional<ScannedLine> ScanOptions(const std::vector<std::string>& args,
                                       const std::set<std::string>& takes_value,
                                       std::string& error) {
  ScannedLine line;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    line.help = true;
    return line;
  }
  if (args.size() == 1 && args[0] == "--version") {
    line.version = true;
    return line;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      line.operands.insert(line.operands.end(),
                           args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      error = "'" + arg + "' stands alone";
      return std::nullopt;
    }
    // A lone "-" and an empty word are operands too, being shorter than two characters.
    if (arg.size() < 2 || arg.front() != '-') {
      line.operands.push_back(arg);
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::optional<std::string> value;
    if (equals != std::string::npos) value = arg.substr(equals + 1);
    const bool needs_value = takes_value.contains(name);
    if (needs_value && !value) {
      if (i + 1 == args.size()) {
        error = "option '" + name + "' needs a value";
        return std::nullopt;
      }
      // The next word is taken whatever it looks like, even "--", and the increment keeps the loop
      // from reading it again.
      value = args[++i];
    }
    if (!needs_value && value) {
      error = "option '" + name + "' takes no value";
      return std::nullopt;
    }
    line.options.emplace_back(name, value.value_or(""));
  }
  return line;
}

}  // namespace kelbry
