// kelbry-view's command line.
#ifndef KELBRY_TOOLS_KELBRY_VIEW_VIEW_OPTIONS_H_
#define KELBRY_TOOLS_KELBRY_VIEW_VIEW_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

namespace kelbry {

struct ViewOptions {
  bool help = false;
  bool version = false;
  bool html = false;
  bool fragment = false;
  std::optional<std::string> title;
  std::string font_url;
  std::string feed_url;
  std::optional<std::string> output;
  std::string file;
};

// The options of `args` (argv without the program's name), or nothing
// with `error` set for a command line to refuse. --help and --version
// stand alone; the page's options need --html; "--" ends the options.
std::optional<ViewOptions> ParseViewOptions(const std::vector<std::string>& args,
                                            std::string& error);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_VIEW_VIEW_OPTIONS_H_
