#include "listing/page_writer.h"

#include <array>
#include <initializer_list>

#include "platform/dos_error.h"
#include "text/text.h"

namespace kelbry {
namespace {

constexpr std::uint8_t kInner = 62;  // columns between the edges
constexpr std::string_view kIndent = "       ";
constexpr std::string_view kPagePause = "\x10";
constexpr std::string_view kReset = "\x1b[0m";

constexpr std::array<std::string_view, 16> kForeCodes = {
    "30;",   "34;",   "32;",   "36;",   "31;",   "35;",   "33;",   "37;",
    "1;30;", "1;34;", "1;32;", "1;36;", "1;31;", "1;35;", "1;33;", "1;37;"};
constexpr std::array<std::string_view, 8> kBackCodes = {
    "40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

std::string Rule(char left, char fill, char right) {
  std::string line(1, left);
  line.append(kInner, fill);
  line += right;
  return line;
}

std::string TopBorder() { return Rule('\xC9', '\xCD', '\xBB'); }
std::string Separator() { return Rule('\xC7', '\xC4', '\xB6'); }
std::string BottomBorder() { return Rule('\xC8', '\xCD', '\xBC'); }
std::string EmptyFrame() { return Rule('\xBA', ' ', '\xBA'); }

std::string TextLine(std::string_view text) {
  std::string line = "\xBA";
  line += text;
  line += '\xBA';
  return line;
}

// What every frame line of one block shares.
struct Pen {
  TextFile& file;
  bool colour;
  std::uint8_t fore;
  std::uint8_t back;
};

// The indent, then the frame as Paint would paint it. Written in pieces,
// which the file buffers anyway: every listed user passes here twice.
int WriteFrame(const Pen& pen, std::string_view frame) {
  if (int error = pen.file.Write(kIndent)) return error;
  if (!pen.colour) return pen.file.WriteLine(frame);
  if (int error = pen.file.Write(AnsiAttr(pen.fore, pen.back))) return error;
  if (int error = pen.file.Write(frame)) return error;
  return pen.file.WriteLine(kReset);
}

int WriteFrames(const Pen& pen, std::initializer_list<std::string> frames) {
  for (const std::string& frame : frames) {
    if (int error = WriteFrame(pen, frame)) return error;
  }
  return dos::kOk;
}

// TextLine(text) written as WriteFrame would write it, without joining
// the frame first: every listed user's line comes this way.
int WriteTextLine(const Pen& pen, std::string_view text) {
  if (int error = pen.file.Write(kIndent)) return error;
  if (pen.colour) {
    if (int error = pen.file.Write(AnsiAttr(pen.fore, pen.back))) return error;
  }
  if (int error = pen.file.Write("\xBA")) return error;
  if (int error = pen.file.Write(text)) return error;
  if (int error = pen.file.Write("\xBA")) return error;
  return pen.file.WriteLine(pen.colour ? kReset : std::string_view());
}

// Only the colour listing pages, so only it counts.
int WriteCounted(const Pen& pen, std::uint8_t page_length,
                 std::uint16_t& line_count,
                 std::initializer_list<std::string> frames) {
  for (const std::string& frame : frames) {
    if (int error = WriteFrame(pen, frame)) return error;
    if (pen.colour) {
      if (int error = CountLine(pen.file, page_length, line_count)) {
        return error;
      }
    }
  }
  return dos::kOk;
}

}  // namespace

std::string AnsiAttr(std::uint8_t fore, std::uint8_t back) {
  std::string sequence = "\x1b[0;";
  if (fore >= 128) {
    sequence = "\x1b[0;5;";
    fore = static_cast<std::uint8_t>(fore - 128);
  }
  if (fore < kForeCodes.size()) sequence += kForeCodes[fore];
  if (back < kBackCodes.size()) sequence += kBackCodes[back];
  return sequence;
}

std::string Paint(bool colour, std::uint8_t fore, std::uint8_t back,
                  std::string_view text) {
  if (!colour) return std::string(text);
  std::string painted = AnsiAttr(fore, back);
  painted += text;
  painted += kReset;
  return painted;
}

int CountLine(TextFile& file, std::uint8_t page_length,
              std::uint16_t& line_count) {
  ++line_count;
  // Reaching or passing, so a page shorter than the header's preset of 6
  // still pauses.
  if (line_count < page_length) return dos::kOk;
  line_count = 0;
  return file.WriteLine(kPagePause);
}

int WriteHeader(TextFile& file, bool colour, std::uint8_t fore,
                std::uint8_t back, std::string_view title1,
                std::string_view title2, std::string_view title3) {
  if (colour) {
    if (int error = file.WriteLine("\x1b[2J")) return error;
  }
  if (int error = file.WriteLine("")) return error;
  return WriteFrames(Pen{file, colour, fore, back},
                     {TopBorder(), TextLine(CenterText(kInner, title1)),
                      TextLine(CenterText(kInner, title2)),
                      TextLine(CenterText(kInner, title3))});
}

int WriteDayHeading(TextFile& file, bool colour, std::uint8_t fore,
                    std::uint8_t back, std::uint8_t page_length,
                    std::uint16_t& line_count, std::string_view text) {
  return WriteCounted(Pen{file, colour, fore, back}, page_length, line_count,
                      {Separator(), TextLine(text), EmptyFrame()});
}

int WriteUserLines(TextFile& file, bool colour, std::uint8_t fore,
                   std::uint8_t back, std::uint8_t page_length,
                   std::uint16_t& line_count, std::string_view line1,
                   std::string_view line2) {
  const Pen pen{file, colour, fore, back};
  const auto write_counted = [&](std::string_view line) {
    if (int error = WriteTextLine(pen, line)) return error;
    return colour ? CountLine(file, page_length, line_count) : dos::kOk;
  };
  if (int error = write_counted(line1)) return error;
  return line2.empty() ? dos::kOk : write_counted(line2);
}

int WriteDayTotal(TextFile& file, bool colour, std::uint8_t fore,
                  std::uint8_t back, std::uint8_t page_length,
                  std::uint16_t& line_count, std::string_view text) {
  return WriteCounted(Pen{file, colour, fore, back}, page_length, line_count,
                      {EmptyFrame(), TextLine(text)});
}

int WriteNoNewUsers(TextFile& file, bool colour, std::uint8_t fore,
                    std::uint8_t back, std::uint8_t page_length,
                    std::uint16_t& line_count, std::string_view text) {
  return WriteCounted(Pen{file, colour, fore, back}, page_length, line_count,
                      {Separator(), TextLine(CenterText(kInner, text))});
}

int WriteFooter(TextFile& file, bool colour, std::uint8_t fore,
                std::uint8_t back, std::uint8_t page_length,
                std::uint16_t& line_count) {
  if (int error = WriteCounted(Pen{file, colour, fore, back}, page_length,
                               line_count, {BottomBorder()})) {
    return error;
  }
  if (int error = file.WriteLine("")) return error;
  return colour ? file.WriteLine(kPagePause) : dos::kOk;
}

}  // namespace kelbry
