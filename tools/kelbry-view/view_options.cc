/*
 * Turns the arguments into a ViewOptions, or into nothing with a message. ScanOptions splits the
 * line into options and operands, and the loop then checks each name and value. Rules that span
 * several options wait until after the loop, so their order on the line does not matter.
 */
#include "kelbry-view/view_options.h"

#include <string_view>

#include "kelbry-view/html_page.h"
#include "options/scan_options.h"

namespace kelbry {

std::optional<ViewOptions> ParseViewOptions(const std::vector<std::string>& args,
                                            std::string& error) {
  const std::optional<ScannedLine> line =
      ScanOptions(args, {"--title", "--font-url", "--feed-url", "--output"}, error);
  if (!line) return std::nullopt;
  ViewOptions options;
  options.help = line->help;
  options.version = line->version;
  // Returns ahead of the file count, so --help needs no file.
  if (options.help || options.version) return options;
  const std::vector<std::string>& files = line->operands;
  // Set by options that make sense only for a page; --html may still follow them.
  bool page_option = false;
  for (const auto& [name, value] : line->options) {
    if (name == "--html") {
      options.html = true;
    } else if (name == "--fragment") {
      options.fragment = page_option = true;
    } else if (name == "--title") {
      options.title = value;
      page_option = true;
    } else if (name == "--font-url" || name == "--feed-url") {
      // Only whether there is a result counts here, and the feed's URL must pass the same test as
      // the font's.
      if (!FontOrigin(value)) {
        error = name + " " + value + ": not an http or https URL that a page can name unquoted";
        return std::nullopt;
      }
      (name == "--font-url" ? options.font_url : options.feed_url) = value;
      page_option = true;
    } else if (name == "--output") {
      // An empty title, by contrast, is accepted and stays distinct from none given.
      if (value.empty()) {
        error = "--output needs a file name";
        return std::nullopt;
      }
      options.output = value;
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
