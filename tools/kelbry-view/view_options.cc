#include "kelbry-view/view_options.h"

#include <string_view>

#include "kelbry-view/html_page.h"

namespace kelbry {

std::optional<ViewOptions> ParseViewOptions(const std::vector<std::string>& args,
                                            std::string& error) {
  ViewOptions options;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    options.help = true;
    return options;
  }
  if (args.size() == 1 && args[0] == "--version") {
    options.version = true;
    return options;
  }
  std::vector<std::string> files;
  bool page_option = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      files.insert(files.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      error = "'" + arg + "' stands alone";
      return std::nullopt;
    }
    if (arg.size() < 2 || arg.front() != '-') {
      files.push_back(arg);
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::optional<std::string> value;
    if (equals != std::string::npos) value = arg.substr(equals + 1);
    const bool takes_value = name == "--title" || name == "--font-url" || name == "--feed-url" ||
                             name == "--output";
    if (takes_value && !value) {
      if (i + 1 == args.size()) {
        error = "option '" + name + "' needs a value";
        return std::nullopt;
      }
      value = args[++i];
    }
    if (!takes_value && value) {
      error = "option '" + name + "' takes no value";
      return std::nullopt;
    }
    if (name == "--html") {
      options.html = true;
    } else if (name == "--fragment") {
      options.fragment = page_option = true;
    } else if (name == "--title") {
      options.title = *value;
      page_option = true;
    } else if (name == "--font-url") {
      if (!FontOrigin(*value)) {
        error = "--font-url " + *value + ": not an http or https URL that a page can name unquoted";
        return std::nullopt;
      }
      options.font_url = *value;
      page_option = true;
    } else if (name == "--feed-url") {
      if (!FontOrigin(*value)) {
        error = "--feed-url " + *value + ": not an http or https URL that a page can name unquoted";
        return std::nullopt;
      }
      options.feed_url = *value;
      page_option = true;
    } else if (name == "--output") {
      if (value->empty()) {
        error = "--output needs a file name";
        return std::nullopt;
      }
      options.output = *value;
      page_option = true;
    } else {
      error = "unknown option '" + name + "'";
      return std::nullopt;
    }
  }
  if (page_option && !options.html) {
    error = "--fragment, --title, --font-url, --feed-url and --output go with --html";
    return std::nullopt;
  }
  if (files.size() != 1) {
    error = files.empty() ? "no file named" : "one file at a time";
    return std::nullopt;
  }
  options.file = files.front();
  return options;
}

}  // namespace kelbry
