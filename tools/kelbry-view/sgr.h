// The colour state that SGR sequences set, as an 80-column ANSI terminal
// keeps it: colours are ANSI numbers (0 black, 1 red, ... 7 white, 8-15 the
// bright forms); bold shows as the bright foreground.
#ifndef KELBRY_TOOLS_KELBRY_VIEW_SGR_H_
#define KELBRY_TOOLS_KELBRY_VIEW_SGR_H_

#include <cstdint>
#include <string_view>

namespace kelbry {

struct Attr {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const Attr&) const = default;
};

// The colours a cell is drawn in.
struct ShownColours {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool blink = false;
  bool operator==(const ShownColours&) const = default;
};

// Applies the numeric parameters of one SGR sequence ("0;1;37;44"; empty
// is 0). Extended colours (38 and 48 with their arguments) and unknown
// numbers are passed over.
void ApplySgr(std::string_view params, Attr& attr);

// Bold brightens the foreground, then reverse swaps the two.
ShownColours Shown(const Attr& attr);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_VIEW_SGR_H_
