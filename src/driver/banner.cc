/*
 * Builds the text of the title box and paints it on the console. ShowBanner clears the screen,
 * draws five rows in the top area and leaves row 25 as the current window; the row builders only
 * return text. The rows carry no line ends, so each has to fill the 80 columns exactly for the
 * next to start below it.
 */
#include "driver/banner.h"

#include "text/text.h"

namespace kelbry {

void SetScreenArea(Console& console, int background, int text_color, int left,
                   int top, int right, int bottom, bool clear) {
  console.SetTextColor(text_color);
  console.SetBackground(background);
  console.SetWindow(left, top, right, bottom);
  if (clear) console.ClearWindow();
}

namespace {
constexpr char kDoubleVertical = '\xBA';

}  // namespace

std::string BannerProgramRow(std::string_view program_name, std::string_view version) {
  // The fields and both borders add up to 80: 1 + 6 + 15 + 9 + 28 + 20 + 1.
  std::string row(1, kDoubleVertical);
  row += std::string(6, ' ');
  row += PadText(UpperText(program_name) + ".EXE(c)", 15, true);  // never cuts
  row += " Version ";
  row += PadText(version, 28, false);
  row += std::string(20, ' ');
  row += kDoubleVertical;
  return row;
}

std::string BannerTitleRow(std::string_view title, std::string_view host_version) {
  std::string text = std::string(title) + " for K.V.R. v" + std::string(host_version);
  if (text.size() < 78) {
    std::size_t missing = 78 - text.size();
    // With an odd gap the extra blank goes in front: 75 characters leave 3, split 2 and 1.
    std::size_t after = missing / 2;
    text = std::string(missing - after, ' ') + text + std::string(after, ' ');
  }
  return kDoubleVertical + text + kDoubleVertical;
}

void ShowBanner(Console& console, std::string_view title, std::string_view program_name,
                std::string_view host_version, std::string_view version) {
  SetScreenArea(console, 0, 15, 1, 1, 80, 25, true);
  SetScreenArea(console, 1, 15, 1, 1, 80, 7, true);
  console.WriteText('\xC9' + std::string(78, '\xCD') + '\xBB');
  console.WriteText(BannerProgramRow(program_name, version));
  console.WriteText('\xC7' + std::string(78, '\xC4') + '\xB6');
  console.WriteText(BannerTitleRow(title, host_version));
  console.WriteText('\xC8' + std::string(78, '\xCD') + '\xBC');
  console.SetWindow(1, 7, 80, 7);
  console.SetBackground(0);
  console.ClearWindow();
  // Background 0, set for row 7, still holds here, and this window stays current for the caller.
  console.SetWindow(1, 25, 80, 25);
  console.SetTextColor(15);
  console.ClearWindow();
  console.Pause(1000);
}

}  // namespace kelbry
