// kelbry-feed's usage line and help text.
#ifndef KELBRY_TOOLS_KELBRY_FEED_FEED_USAGE_H_
#define KELBRY_TOOLS_KELBRY_FEED_FEED_USAGE_H_

#include <string_view>

namespace kelbry {

std::string_view FeedHelp();

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_FEED_FEED_USAGE_H_
