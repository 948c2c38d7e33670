/*
 * Applies SGR parameters to a kept colour state and works out the colours a cell shows. ApplySgr
 * takes the numbers from left to right, so a later one overrides an earlier: "1;0" leaves the
 * defaults. Bold and reverse stay flags beside the colours until Shown combines them, so bold
 * brightens whether it came before or after the colour.
 */
#include "kelbry-view/sgr.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace kelbry {
namespace {

// Each parameter, saturated far above any meaningful value.
std::vector<unsigned> Numbers(std::string_view params) {
  // Starting with one 0 makes empty text a reset, and "31;;44" becomes 31, 0, 44.
  std::vector<unsigned> numbers(1, 0);
  for (const char c : params) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (numbers.back() < 100000) {
      // The test comes before the step, so the largest result is 99999 * 10 + 9 = 999999, which
      // cannot wrap round. Expects digits and ';' only.
      numbers.back() = numbers.back() * 10 + static_cast<unsigned>(c - '0');
    }
  }
  return numbers;
}

}  // namespace

void ApplySgr(std::string_view params, Attr& attr) {
  const std::vector<unsigned> numbers = Numbers(params);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const unsigned n = numbers[i];
    if (n == 0) {
      attr = Attr{};
    } else if (n == 1) {
      attr.bold = true;
    } else if (n == 5) {
      attr.blink = true;
    } else if (n == 7) {
      attr.reverse = true;
    } else if (n == 22) {
      attr.bold = false;
    } else if (n == 25) {
      attr.blink = false;
    } else if (n == 27) {
      attr.reverse = false;
    } else if (n >= 30 && n <= 37) {
      attr.fg = static_cast<std::uint8_t>(n - 30);
    } else if (n == 39) {
      attr.fg = Attr{}.fg;
    } else if (n >= 40 && n <= 47) {
      attr.bg = static_cast<std::uint8_t>(n - 40);
    } else if (n == 49) {
      attr.bg = Attr{}.bg;
    } else if (n >= 90 && n <= 97) {
      attr.fg = static_cast<std::uint8_t>(n - 90 + 8);
    } else if (n >= 100 && n <= 107) {
      attr.bg = static_cast<std::uint8_t>(n - 100 + 8);
    } else if ((n == 38 || n == 48) && i + 1 < numbers.size()) {
      // 5;N or 2;R;G;B follow; no colour of the 16 is meant.
      i += numbers[i + 1] == 5 ? 2u : numbers[i + 1] == 2 ? 4u : 1u;
    }
  }
}

ShownColours Shown(const Attr& attr) {
  ShownColours shown;
  // A foreground of 8 or more is bright already and stays as it is.
  shown.fg = attr.bold && attr.fg < 8 ? static_cast<std::uint8_t>(attr.fg + 8) : attr.fg;
  shown.bg = attr.bg;
  shown.blink = attr.blink;
  if (attr.reverse) std::swap(shown.fg, shown.bg);
  return shown;
}

}  // namespace kelbry
