/*
 * Turns the command line into FeedOptions or a message saying why it is refused. ScanOptions
 * splits the arguments into options and operands, and the loop checks each value on its own. Rules
 * that join several options wait until the loop is over, because options may come in any order.
 * The board directory is checked last.
 */
#include "kelbry-feed/feed_options.h"

#include <algorithm>
#include <string_view>

#include "driver/command_line.h"
#include "kelbry-view/html_page.h"
#include "options/scan_options.h"

namespace kelbry {
namespace {

// A user number as the host gives them: 1-32767.
bool ParseNumbers(const std::string& list, std::set<int>& numbers) {
  std::size_t at = 0;
  // Using <= gives an empty list or a trailing comma one more, empty item, which is refused. For
  // "1,7" `at` goes 0, 2, 4 and stops past the size of 3.
  while (at <= list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string_view item = std::string_view(list).substr(at, comma - at);
    // Five digits at most keep stoi within range, and refusing a leading zero rules out both "0"
    // and "07".
    if (item.empty() || item.size() > 5 || item.front() == '0' ||
        !std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    const int number = std::stoi(std::string(item));
    if (number > 32767) return false;
    // The set absorbs duplicates, and a repeated --exclude adds to the numbers already there.
    numbers.insert(number);
    at = comma + 1;
  }
  return true;
}

// A URL a feed can hold as it is: http or https, a plain host, nothing
// that needs quoting.
bool PlainUrl(const std::string& url) {
  // FontOrigin is asked first, so UrlHost sees only a URL that it has accepted.
  return FontOrigin(url).has_value() && !UrlHost(url).empty();
}

}  // namespace

std::string UrlHost(const std::string& url) {
  const std::size_t start = url.find("://") + 3;
  const std::size_t end = url.find_first_of(":/?#", start);
  // With no delimiter after the host `end` is npos, and substr stops at the end of the URL.
  std::string host = url.substr(start, end - start);
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return host;
}

std::optional<FeedOptions> ParseFeedOptions(const std::vector<std::string>& args,
                                            std::string& error) {
  // The names passed here are the options that take a value; --json, --json-feed and --city are
  // flags.
  const std::optional<ScannedLine> line =
      ScanOptions(args, {"--board-url", "--feed-url", "--exclude", "--output"}, error);
  if (!line) return std::nullopt;
  FeedOptions options;
  options.help = line->help;
  options.version = line->version;
  // Returns before the checks below, so neither a directory nor a URL is needed.
  if (options.help || options.version) return options;
  const std::vector<std::string>& dirs = line->operands;
  bool json = false;
  bool json_feed = false;
  for (const auto& [name, value] : line->options) {
    if (name == "--json") {
      json = true;
    } else if (name == "--json-feed") {
      json_feed = true;
    } else if (name == "--city") {
      options.city = true;
    } else if (name == "--board-url" || name == "--feed-url") {
      if (!PlainUrl(value)) {
        error = name + " " + value + ": not an http or https URL with a host and nothing to quote";
        return std::nullopt;
      }
      (name == "--board-url" ? options.board_url : options.feed_url) = value;
    } else if (name == "--exclude") {
      if (!ParseNumbers(value, options.excluded)) {
        error = "--exclude " + value + ": not user numbers 1-32767 separated by commas";
        return std::nullopt;
      }
    } else if (name == "--output") {
      // Catches "--output=", which carries a value of no characters.
      if (value.empty()) {
        error = "--output needs a file name";
        return std::nullopt;
      }
      options.output = value;
    } else {
      error = "unknown option '" + name + "'";
      return std::nullopt;
    }
  }
  if (json && json_feed) {
    error = "--json and --json-feed are two different outputs";
    return std::nullopt;
  }
  // At most one of the two flags is set by now, so the order of the tests does not matter.
  options.format = json ? FeedFormat::kJson : json_feed ? FeedFormat::kJsonFeed : FeedFormat::kAtom;
  if (options.format != FeedFormat::kJson && options.board_url.empty()) {
    error = "a feed needs --board-url URL, the board's home page";
    return std::nullopt;
  }
  if (options.format == FeedFormat::kJson && !(options.board_url.empty() && options.feed_url.empty())) {
    error = "--board-url and --feed-url go with a feed, not --json";
    return std::nullopt;
  }
  if (dirs.size() != 1) {
    error = dirs.empty() ? "no board directory named" : "one board at a time";
    return std::nullopt;
  }
  // kelbry reads its one parameter from a DOS command tail.
  if (SplitParameters(dirs.front()).size() != 1) {
    error = "a board directory kelbry can be given: no spaces";
    return std::nullopt;
  }
  options.dir = dirs.front();
  return options;
}

}  // namespace kelbry
