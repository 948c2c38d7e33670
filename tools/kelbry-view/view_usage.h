// kelbry-view's usage lines and --help text.
#ifndef KELBRY_TOOLS_KELBRY_VIEW_VIEW_USAGE_H_
#define KELBRY_TOOLS_KELBRY_VIEW_VIEW_USAGE_H_

#include <string_view>

namespace kelbry {

// The synopsis lines, for --help and after a bad command line.
std::string_view ViewUsage();
// The whole --help text, the synopsis first.
std::string_view ViewHelp();

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_VIEW_VIEW_USAGE_H_
