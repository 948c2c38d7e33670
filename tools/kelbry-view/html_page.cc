#include "kelbry-view/html_page.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "kelbry-view/screen.h"
#include "kelbry-view/sha256.h"
#include "platform/dos/cp437.h"

namespace kelbry {
namespace {

// The 16 VGA colours by ANSI number: 0 black, 1 red, 2 green, 3 brown,
// 4 blue, 5 magenta, 6 cyan, 7 light grey, then the bright eight.
constexpr std::array<std::string_view, 16> kColours = {
    "#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
    "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF"};
constexpr std::uint8_t kDefaultFg = 7;
constexpr std::uint8_t kDefaultBg = 0;
constexpr std::size_t kFlushSize = 1 << 16;

// A cell is 12 x 20 CSS pixels and every length a multiple of 4, so that
// at 100, 125, 150 and 200 % each edge falls on a whole device pixel. The
// frame glyphs overreach their 20 pixels and are cut to them, so that they
// meet their neighbours without a seam and without overlapping; a span of
// colour is as high as its row, so that no background spills over.
constexpr std::string_view kStyleBody =
    ".kelbry-view{display:inline-block;padding:8px;background:#333}"
    ".kelbry-view .screen+.screen{margin-top:24px}"
    ".kelbry-view pre{margin:0;width:960px;background:#000;color:#AAAAAA;"
    "font-size:20px;line-height:20px;letter-spacing:-0.041015625px;font-kerning:none;"
    "font-variant-ligatures:none;white-space:pre;overflow:visible}"
    ".kelbry-view pre+pre{margin-top:12px}"
    ".kelbry-view span{display:inline-block;height:20px;vertical-align:top}"
    ".kelbry-view .x{overflow:hidden}"
    ".kelbry-view .k{animation:kelbry-blink 1s step-end infinite}"
    "@keyframes kelbry-blink{50%{color:transparent}}"
    "@media (prefers-reduced-motion:reduce){.kelbry-view .k{animation:none}}";
constexpr std::string_view kStockFonts = "\"DejaVu Sans Mono\",monospace";

// Shades, box lines and blocks, which fill their cells to the edges.
bool IsFrameGlyph(std::uint8_t glyph) { return glyph >= 0xB0 && glyph <= 0xDF; }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The URL characters that need no quoting in a CSS string or an attribute
// and cannot end a source in a policy: no quote, bracket, comma,
// semicolon, blank or backslash.
bool IsPlainUrlChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#@!$&*+=%").find(c) != std::string_view::npos;
}

void AppendEscaped(std::string& out, std::string_view glyph) {
  if (glyph.size() != 1) {
    out += glyph;
    return;
  }
  switch (glyph[0]) {
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '&':
      out += "&amp;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += glyph;
  }
}

// The code point of the UTF-8 sequence at `at`, with its size; nothing
// for an ill-formed one.
bool NextCodePoint(std::string_view text, std::size_t& at, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t size = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    code = lead;
    ++at;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (at + size > text.size()) return false;
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  at += size;
  return code >= min && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// Code points an HTML parser reports as errors in text.
bool IsUnfitInText(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0xFDD0 && code <= 0xFDEF) ||
         (code & 0xFFFE) == 0xFFFE;
}

// Writes the screens as HTML, buffered.
class HtmlWriter final : public ScreenSink {
 public:
  explicit HtmlWriter(const std::function<void(std::string_view)>& write) : write_(write) {}
  ~HtmlWriter() override { Flush(); }
  HtmlWriter(const HtmlWriter&) = delete;
  HtmlWriter& operator=(const HtmlWriter&) = delete;

  void Add(std::string_view text) {
    out_ += text;
    if (out_.size() >= kFlushSize) Flush();
  }
  void Flush() {
    if (!out_.empty()) write_(out_);
    out_.clear();
  }

  void BeginScreen() override { Add("<div class=\"screen\"><pre>\n"); }
  void PageBreak() override { Add("</pre><pre>\n"); }
  void EndScreen() override { Add("</pre></div>\n"); }
  void ShowRow(Row row) override {
    std::size_t end = row.size();
    while (end > 0 && Cp437CodePoint(row[end - 1].glyph) == U' ' &&
           Shown(row[end - 1].attr).bg == kDefaultBg) {
      --end;
    }
    std::size_t at = 0;
    while (at < end) {
      const ShownColours colours = Shown(row[at].attr);
      const bool plain = colours == ShownColours{kDefaultFg, kDefaultBg, false};
      if (!plain) {
        out_ += "<span class=\"";
        if (colours.fg != kDefaultFg) out_.append("f").append(std::to_string(colours.fg)) += ' ';
        if (colours.bg != kDefaultBg) out_.append("b").append(std::to_string(colours.bg)) += ' ';
        if (colours.blink) out_ += "k ";
        out_.back() = '"';
        out_ += '>';
      }
      while (at < end && Shown(row[at].attr) == colours) {
        const bool frame = IsFrameGlyph(row[at].glyph);
        if (frame) out_ += "<span class=\"x\">";
        for (; at < end && Shown(row[at].attr) == colours && IsFrameGlyph(row[at].glyph) == frame;
             ++at) {
          AppendEscaped(out_, Cp437Glyph(row[at].glyph));
        }
        if (frame) out_ += "</span>";
      }
      if (!plain) out_ += "</span>";
    }
    Add("\n");
  }

 private:
  const std::function<void(std::string_view)>& write_;
  std::string out_;
};

}  // namespace

std::optional<std::string> FontOrigin(std::string_view url) {
  std::size_t scheme_end = 0;
  if (url.starts_with("https://")) {
    scheme_end = 8;
  } else if (url.starts_with("http://")) {
    scheme_end = 7;
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (!IsPlainUrlChar(url[i])) return std::nullopt;
    if (url[i] == '%' && !(i + 2 < url.size() && IsHexDigit(url[i + 1]) && IsHexDigit(url[i + 2]))) {
      return std::nullopt;
    }
  }
  const std::size_t host_end = url.find_first_of("/?#", scheme_end);
  const std::string_view authority = url.substr(scheme_end, host_end - scheme_end);
  // A host alone, maybe with a port: no user part, nothing a policy would
  // read as a wildcard.
  if (authority.empty() || authority.find_first_of("@*?#!$&+=%") != std::string_view::npos ||
      authority.front() == ':' || authority.back() == ':') {
    return std::nullopt;
  }
  return std::string(url.substr(0, host_end));
}

std::string PageStyle(std::string_view font_url) {
  std::string style;
  std::string fonts(kStockFonts);
  if (!font_url.empty()) {
    style += "@font-face{font-family:\"kelbry-web-font\";src:url(\"";
    style += font_url;
    style += "\")}";
    fonts = "\"kelbry-web-font\"," + fonts;
  }
  style += kStyleBody;
  style += ".kelbry-view pre{font-family:" + fonts + "}";
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    style += ".kelbry-view .f" + std::to_string(i) + "{color:" + std::string(kColours[i]) + "}";
  }
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    style += ".kelbry-view .b" + std::to_string(i) + "{background:" + std::string(kColours[i]) +
             "}";
  }
  return style;
}

std::string PageText(std::string_view bytes) {
  std::size_t at = 0;
  char32_t code = 0;
  while (at < bytes.size()) {
    if (!NextCodePoint(bytes, at, code) || IsUnfitInText(code)) return Cp437ToUtf8(bytes);
  }
  return std::string(bytes);
}

void WriteHtmlPage(std::string_view listing, const PageOptions& options,
                   const std::function<void(std::string_view)>& write) {
  const std::string style = PageStyle(options.font_url);
  const std::string hash = "'sha256-" + Sha256Base64(style) + "'";
  HtmlWriter writer(write);
  if (options.fragment) {
    writer.Add("<!-- style-src " + hash + " -->\n");
  } else {
    std::string policy = "default-src 'none'; style-src " + hash;
    if (!options.font_url.empty()) policy += "; font-src " + FontOrigin(options.font_url).value();
    policy += "; base-uri 'none'; form-action 'none'";
    std::string title;
    for (const char c : PageText(options.title)) AppendEscaped(title, std::string_view(&c, 1));
    writer.Add("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy + "\">\n"
               "<title>" + title + "</title>\n");
    // A link the browser offers, never fetches: the policy stays as it is.
    if (!options.feed_url.empty()) {
      std::string href;
      for (const char c : options.feed_url) href += c == '&' ? std::string("&amp;") : std::string(1, c);
      writer.Add("<link rel=\"alternate\" type=\"application/atom+xml\" href=\"" +
                 href + "\">\n");
    }
  }
  writer.Add("<style>" + style + "</style>\n");
  if (!options.fragment) writer.Add("</head>\n<body>\n");
  writer.Add("<div class=\"kelbry-view\">\n");
  PlayListing(listing, writer);
  writer.Add("</div>\n");
  if (!options.fragment) writer.Add("</body>\n</html>\n");
}

std::string HtmlPage(std::string_view listing, const PageOptions& options) {
  std::string page;
  WriteHtmlPage(listing, options, [&page](std::string_view piece) { page += piece; });
  return page;
}

}  // namespace kelbry
