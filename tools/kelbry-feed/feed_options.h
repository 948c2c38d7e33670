// kelbry-feed's command line.
#ifndef KELBRY_TOOLS_KELBRY_FEED_FEED_OPTIONS_H_
#define KELBRY_TOOLS_KELBRY_FEED_FEED_OPTIONS_H_

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelbry {

enum class FeedFormat { kAtom, kJsonFeed, kJson };

struct FeedOptions {
  bool help = false;
  bool version = false;
  FeedFormat format = FeedFormat::kAtom;
  std::string board_url;  // required for Atom and JSON Feed
  std::string feed_url;   // may be empty
  bool city = false;
  std::set<int> excluded;
  std::optional<std::string> output;
  std::string dir;
};

// The options of `args` (argv without the program's name), or nothing
// with `error` set for a command line to refuse. --help and --version
// stand alone; "--" ends the options.
std::optional<FeedOptions> ParseFeedOptions(const std::vector<std::string>& args,
                                            std::string& error);

// The host part of an http or https URL, lower-cased, without a port: the
// authority of the feed's tag URIs.
std::string UrlHost(const std::string& url);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_FEED_FEED_OPTIONS_H_
