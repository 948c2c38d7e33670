// One line of KELBRY.CFG. A line is trimmed of blanks and upper-cased; an
// empty line or one starting with "%" is skipped; otherwise the first
// keyword the line begins with decides (keywords need nothing after them,
// so SORT_NAMES sets SORT_NAME). Other lines are skipped silently.
#ifndef KELBRY_CONFIG_CONFIG_LINE_H_
#define KELBRY_CONFIG_CONFIG_LINE_H_

#include <string>
#include <string_view>

#include "config/list_config.h"

namespace kelbry {

// Applies the line to `config`. Returns the complaint for a bad value, or
// an empty text when the line was accepted or skipped.
std::string ApplyConfigLine(std::string_view line, ListConfig& config);
// The same, with why a bad value is bad in `why`, in a sysop's words ("a
// tab is not a blank", "out of range 1-365"); empty for a good line.
std::string ApplyConfigLine(std::string_view line, ListConfig& config, std::string& why);

// A DOS path split: directory up to the last "\", "/" or ":", extension from the
// first "." after it, the name between them (cut to 8 characters).
struct DosPathParts {
  std::string directory;
  std::string name;
  std::string extension;
};
DosPathParts SplitDosPath(std::string_view path);

}  // namespace kelbry

#endif  // KELBRY_CONFIG_CONFIG_LINE_H_
