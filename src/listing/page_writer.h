// The framed listing, one block of lines per call, in either of its forms:
// plain CP437 text, or with ANSI colour, a screen clear and page pauses.
//
// Every frame line is a 7-space indent, never coloured, and 64 frame
// characters: an edge, 62 inner characters, an edge. The colour listing
// pauses (a line holding only 0x10) after every page_length counted lines;
// line_count, owned by the caller, counts them and only colour writes move
// it. Each writer returns 0 or the DOS error code of the first failed write
// and writes nothing after that.
#ifndef KELBRY_LISTING_PAGE_WRITER_H_
#define KELBRY_LISTING_PAGE_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/text_file.h"

namespace kelbry {

// The SGR sequence of a PC foreground (0-15, plus 128 for blinking) on a
// background (0-7). A colour number beyond the table adds no code.
std::string AnsiAttr(std::uint8_t fore, std::uint8_t back);
// The text wrapped in AnsiAttr and a reset when `colour`, else unchanged.
std::string Paint(bool colour, std::uint8_t fore, std::uint8_t back,
                  std::string_view text);

// Counts one line; once the count reaches or passes page_length, writes
// the page-pause line and starts again from 0.
int CountLine(TextFile& file, std::uint8_t page_length,
              std::uint16_t& line_count);

// Screen clear (colour only), empty line, top border and the three titles
// centred in 62 columns (cut to 62 when longer). Nothing is counted: the
// caller presets line_count to 6 afterwards.
int WriteHeader(TextFile& file, bool colour, std::uint8_t fore,
                std::uint8_t back, std::string_view title1,
                std::string_view title2, std::string_view title3);

// The texts of the next three writers go between the edges unchanged and
// should be 62 characters long.

// Separator, the text, an empty frame line.
int WriteDayHeading(TextFile& file, bool colour, std::uint8_t fore,
                    std::uint8_t back, std::uint8_t page_length,
                    std::uint16_t& line_count, std::string_view text);
// One text line, two when line2 is not empty.
int WriteUserLines(TextFile& file, bool colour, std::uint8_t fore,
                   std::uint8_t back, std::uint8_t page_length,
                   std::uint16_t& line_count, std::string_view line1,
                   std::string_view line2);
// An empty frame line, then the text.
int WriteDayTotal(TextFile& file, bool colour, std::uint8_t fore,
                  std::uint8_t back, std::uint8_t page_length,
                  std::uint16_t& line_count, std::string_view text);
// Separator, then the text centred in 62 columns.
int WriteNoNewUsers(TextFile& file, bool colour, std::uint8_t fore,
                    std::uint8_t back, std::uint8_t page_length,
                    std::uint16_t& line_count, std::string_view text);
// Bottom border (counted), an empty line and, in colour, a final page-pause
// line whatever line_count holds.
int WriteFooter(TextFile& file, bool colour, std::uint8_t fore,
                std::uint8_t back, std::uint8_t page_length,
                std::uint16_t& line_count);

}  // namespace kelbry

#endif  // KELBRY_LISTING_PAGE_WRITER_H_
