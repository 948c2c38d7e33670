// The title box in the top rows of the console and the turning progress
// indicator.
#ifndef KELBRY_DRIVER_BANNER_H_
#define KELBRY_DRIVER_BANNER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/console.h"

namespace kelbry {

void SetScreenArea(Console& console, int background, int text_color, int left,
                   int top, int right, int bottom, bool clear);

// The program row and the title row of the box; exposed for tests. The
// program row runs past 80 characters when the name or version are too
// long for their fields: alignment never cuts.
std::string BannerProgramRow(std::string_view program_name, std::string_view version);
std::string BannerTitleRow(std::string_view title, std::string_view host_version);

// Draws rows 1-7, leaves the one-row status row (row 25) current in white
// on black, and pauses 1 s.
void ShowBanner(Console& console, std::string_view title, std::string_view program_name,
                std::string_view host_version, std::string_view version);

// One frame of a bar turning clockwise, n mod 4, written at the cursor;
// the cursor goes back onto it so the next frame or text overwrites it.
// Inline: the scan shows a frame for every record.
inline constexpr char kProgressFrames[4] = {'\xC4', '\\', '\xB3', '/'};
inline void ShowProgress(Console& console, std::uint32_t n) {
  console.WriteInPlace(kProgressFrames[n % 4]);
}
// The same within a run of frames that nothing else interrupts.
inline void ShowProgress(InPlaceRun& frames, std::uint32_t n) {
  frames.Write(kProgressFrames[n % 4]);
}

}  // namespace kelbry

#endif  // KELBRY_DRIVER_BANNER_H_
