#include "kelbry-view/sgr.h"

#include <gtest/gtest.h>

namespace kelbry {
namespace {

TEST(SgrTest, ShownColoursAfterSequences) {
  const struct {
    const char* params;  // applied in turn, separated by '|'
    ShownColours shown;
  } cases[] = {
      {"", {7, 0, false}},
      {"0;1;37;44", {15, 4, false}},  // the listing's default: white on blue
      {"0;37;40", {7, 0, false}},
      {"0;5;1;33;44", {11, 4, true}},  // blinking yellow
      {"1;30", {8, 0, false}},         // dark grey
      {"34|1", {12, 0, false}},        // bold afterwards brightens too
      {"1;34|22", {4, 0, false}},
      {"5|25", {7, 0, false}},
      {"1;31;47;7", {7, 9, false}},    // reverse swaps the bright colour
      {"7|27", {7, 0, false}},
      {"32;45|39;49", {7, 0, false}},
      {"91;104", {9, 12, false}},
      {"31;44|0", {7, 0, false}},
      {"31;;44", {7, 4, false}},       // an empty parameter resets
      {"38;5;196;1", {15, 0, false}},  // the extended colour passed over
      {"48;2;1;2;3;32", {2, 0, false}},
      {"38", {7, 0, false}},
      {"99999999999999999999;1", {15, 0, false}},
      {"8;3;4;9;53", {7, 0, false}},   // attributes the page does not show
  };
  for (const auto& c : cases) {
    Attr attr;
    std::string_view rest = c.params;
    for (;;) {
      const std::size_t bar = rest.find('|');
      ApplySgr(rest.substr(0, bar), attr);
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
    EXPECT_EQ(Shown(attr), c.shown) << c.params;
  }
}

}  // namespace
}  // namespace kelbry
