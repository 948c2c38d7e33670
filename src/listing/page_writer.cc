/*
 * Draws the listing as a box of code page 437 line characters, plain or in ANSI colours, block by
 * block into a TextFile. Each block writer makes one Pen for its colours and hands its lines as
 * Frames to WriteFrame; the blocks close into one box when written in order from header to footer.
 * In colour, lines after the header are counted in the caller's line_count, which must be carried
 * from call to call for the page pauses to fall right. The first DOS error ends a block and is
 * returned.
 */
#include "listing/page_writer.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <tuple>

#include "platform/dos/dos_error.h"
#include "text/text.h"

namespace kelbry {
namespace {

constexpr std::uint8_t kInner = 62;  // columns between the edges
constexpr std::string_view kIndent = "       ";
constexpr std::string_view kPagePause = "\x10";
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kResetAndLineEnd = "\x1b[0m\r\n";

// Indexed by PC colour number, whose red and blue bits are swapped against ANSI: 1 is blue (34), 4
// is red (31). Numbers 8 to 15 are the same colours with the bold code 1. Each piece ends in a
// semicolon because a background code follows.
constexpr std::array<std::string_view, 16> kForeCodes = {
    "30;",   "34;",   "32;",   "36;",   "31;",   "35;",   "33;",   "37;",
    "1;30;", "1;34;", "1;32;", "1;36;", "1;31;", "1;35;", "1;33;", "1;37;"};
constexpr std::array<std::string_view, 8> kBackCodes = {
    "40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

// Filled at compile time into constants of static lifetime, so the views that frames hold into
// them stay valid.
template <char kFill>
constexpr std::array<char, kInner> InnerFill() {
  std::array<char, kInner> inner{};
  inner.fill(kFill);
  return inner;
}
constexpr auto kDoubleRule = InnerFill<'\xCD'>();
constexpr auto kSingleRule = InnerFill<'\xC4'>();
constexpr auto kBlankInner = InnerFill<' '>();

constexpr std::string_view View(const std::array<char, kInner>& inner) {
  return {inner.data(), inner.size()};
}

// A frame line: an edge, the inner text, an edge.
struct Frame {
  char left;
  std::string_view inner;
  char right;
};

constexpr Frame TopBorder() { return {'\xC9', View(kDoubleRule), '\xBB'}; }
constexpr Frame Separator() { return {'\xC7', View(kSingleRule), '\xB6'}; }
constexpr Frame BottomBorder() { return {'\xC8', View(kDoubleRule), '\xBC'}; }
constexpr Frame EmptyFrame() { return {'\xBA', View(kBlankInner), '\xBA'}; }
// The text goes between the edges as it is, neither padded nor cut; the right edge lines up only
// when the caller passes exactly 62 columns.
constexpr Frame TextLine(std::string_view text) { return {'\xBA', text, '\xBA'}; }

// The longest colour sequence: "\x1b[0;5;" "1;37;" "44m".
using AttrText = std::array<char, 16>;

// Fills `out` and returns the bytes used; no terminator is written. Fore 143 on back 1 blinks (143
// - 128 = 15) and gives \x1b[0;5;1;37;44m, 14 of the 16 bytes.
std::size_t BuildAnsiAttr(std::uint8_t fore, std::uint8_t back, AttrText& out) {
  std::size_t size = 0;
  // The copy doesn't check the room left in `out`, so a longer code in the tables needs a larger
  // AttrText.
  const auto add = [&](std::string_view piece) {
    piece.copy(out.data() + size, piece.size());
    size += piece.size();
  };
  if (fore >= 128) {
    add("\x1b[0;5;");
    fore = static_cast<std::uint8_t>(fore - 128);
  } else {
    add("\x1b[0;");
  }
  if (fore < kForeCodes.size()) add(kForeCodes[fore]);
  if (back < kBackCodes.size()) add(kBackCodes[back]);
  return size;
}

// What every frame line of one block shares: the file, and what comes
// before and after the frame, made once per block.
struct Pen {
  Pen(TextFile& to, bool in_colour, std::uint8_t fore, std::uint8_t back)
      : file(to), colour(in_colour) {
    kIndent.copy(head.data(), kIndent.size());
    head_size = kIndent.size();
    if (colour) {
      AttrText attr;
      const std::size_t attr_size = BuildAnsiAttr(fore, back, attr);
      std::copy_n(attr.data(), attr_size, head.data() + head_size);
      head_size += attr_size;
    }
    tail = colour ? kResetAndLineEnd : kLineEnd;
  }

  TextFile& file;
  bool colour;
  std::array<char, kIndent.size() + std::tuple_size_v<AttrText>> head{};  // indent, colour
  std::size_t head_size = 0;
  std::string_view tail;  // the reset in colour, and the line end
};

// The line at `at`, which has room for it.
void PutFrame(const Pen& pen, const Frame& frame, char* at) {
  at = std::copy_n(pen.head.data(), pen.head_size, at);
  *at++ = frame.left;
  at = std::copy(frame.inner.begin(), frame.inner.end(), at);
  *at++ = frame.right;
  std::copy(pen.tail.begin(), pen.tail.end(), at);
}

// The indent, then the frame as Paint would paint it, and the line end,
// put together in the file's buffer: every listed user passes here twice.
// When the buffer is due to go out, the pieces go one by one; the file
// gets the same bytes either way.
int WriteFrame(const Pen& pen, const Frame& frame) {
  const std::string_view head(pen.head.data(), pen.head_size);
  const std::size_t size = head.size() + 1 + frame.inner.size() + 1 + pen.tail.size();
  if (char* room = pen.file.WriteRoom(size)) {
    PutFrame(pen, frame, room);
    return dos::kOk;
  }
  // Write takes text, so the two edge characters get an array to be viewed in. An error midway
  // returns with the earlier pieces of the line already handed to the file.
  const char edges[2] = {frame.left, frame.right};
  for (std::string_view piece : {head, std::string_view(&edges[0], 1), frame.inner,
                                 std::string_view(&edges[1], 1), pen.tail}) {
    if (int error = pen.file.Write(piece)) return error;
  }
  return dos::kOk;
}

int WriteFrames(const Pen& pen, std::initializer_list<Frame> frames) {
  for (const Frame& frame : frames) {
    if (int error = WriteFrame(pen, frame)) return error;
  }
  return dos::kOk;
}

// Only the colour listing pages, so only it counts.
int WriteCounted(const Pen& pen, std::uint8_t page_length,
                 std::uint16_t& line_count, std::initializer_list<Frame> frames) {
  // A line is counted only once written, so a pause comes after the line that fills the page,
  // possibly in the middle of a block.
  for (const Frame& frame : frames) {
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
  AttrText attr;
  // The string copies from `attr` only after BuildAnsiAttr has filled it, since both arguments are
  // evaluated before the constructor runs.
  return std::string(attr.data(), BuildAnsiAttr(fore, back, attr));
}

std::string Paint(bool colour, std::uint8_t fore, std::uint8_t back,
                  std::string_view text) {
  if (!colour) return std::string(text);
  std::string painted = AnsiAttr(fore, back);
  painted += text;
  painted += kReset;
  return painted;
}

// With page length 24, a count of 23 becomes 24, which resets it to 0 and writes the pause; the
// pause line itself isn't counted. Page length 0 pauses after every line.
int CountLine(TextFile& file, std::uint8_t page_length,
              std::uint16_t& line_count) {
  ++line_count;
  // Reaching or passing, so a page shorter than the header's preset of 6
  // still pauses.
  if (line_count < page_length) return dos::kOk;
  line_count = 0;
  return file.WriteLine(kPagePause);
}

// Takes no line_count: in colour it writes six lines, the clear-screen code, a blank one and four
// frames, and the caller's count has to allow for them.
int WriteHeader(TextFile& file, bool colour, std::uint8_t fore,
                std::uint8_t back, std::string_view title1,
                std::string_view title2, std::string_view title3) {
  if (colour) {
    if (int error = file.WriteLine("\x1b[2J")) return error;
  }
  if (int error = file.WriteLine("")) return error;
  // The frames only view these strings, which therefore stay in a local until WriteFrames has
  // returned.
  const std::string centred[] = {CenterText(kInner, title1), CenterText(kInner, title2),
                                 CenterText(kInner, title3)};
  return WriteFrames(Pen(file, colour, fore, back),
                     {TopBorder(), TextLine(centred[0]), TextLine(centred[1]),
                      TextLine(centred[2])});
}

// Opens with a rule that joins the box's edges, so it can follow the header or another day's total
// directly.
int WriteDayHeading(TextFile& file, bool colour, std::uint8_t fore,
                    std::uint8_t back, std::uint8_t page_length,
                    std::uint16_t& line_count, std::string_view text) {
  return WriteCounted(Pen(file, colour, fore, back), page_length, line_count,
                      {Separator(), TextLine(text), EmptyFrame()});
}

int WriteUserLines(TextFile& file, bool colour, std::uint8_t fore,
                   std::uint8_t back, std::uint8_t page_length,
                   std::uint16_t& line_count, std::string_view line1,
                   std::string_view line2) {
  const Pen pen(file, colour, fore, back);
  // Counts as WriteCounted does, after each line, so a pause can fall between one user's two
  // lines.
  const auto write_counted = [&](std::string_view line) {
    if (int error = WriteFrame(pen, TextLine(line))) return error;
    return colour ? CountLine(file, page_length, line_count) : dos::kOk;
  };
  if (int error = write_counted(line1)) return error;
  // An empty second line is left out altogether, neither drawn nor counted, so such a user takes
  // one line of the page.
  return line2.empty() ? dos::kOk : write_counted(line2);
}

// Draws no rule below the total; the next day's heading or the footer brings its own.
int WriteDayTotal(TextFile& file, bool colour, std::uint8_t fore,
                  std::uint8_t back, std::uint8_t page_length,
                  std::uint16_t& line_count, std::string_view text) {
  return WriteCounted(Pen(file, colour, fore, back), page_length, line_count,
                      {EmptyFrame(), TextLine(text)});
}

int WriteNoNewUsers(TextFile& file, bool colour, std::uint8_t fore,
                    std::uint8_t back, std::uint8_t page_length,
                    std::uint16_t& line_count, std::string_view text) {
  const std::string centred = CenterText(kInner, text);
  return WriteCounted(Pen(file, colour, fore, back), page_length, line_count,
                      {Separator(), TextLine(centred)});
}

// The bottom border is counted like other lines, but the blank line after it isn't. In colour the
// closing pause is written whatever the count has reached, so a partly filled last page ends with
// one too.
int WriteFooter(TextFile& file, bool colour, std::uint8_t fore,
                std::uint8_t back, std::uint8_t page_length,
                std::uint16_t& line_count) {
  if (int error = WriteCounted(Pen(file, colour, fore, back), page_length,
                               line_count, {BottomBorder()})) {
    return error;
  }
  if (int error = file.WriteLine("")) return error;
  return colour ? file.WriteLine(kPagePause) : dos::kOk;
}

}  // namespace kelbry
