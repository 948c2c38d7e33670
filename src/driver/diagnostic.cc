/*
 * Builds the standard-error line for a failed file out of texts in two encodings. The DOS name is
 * translated byte by byte from code page 437, while the host path and the reason pass through a
 * strict UTF-8 decoder. Both ways write a byte that must not reach the terminal as it is through
 * the same escape helper, and the line is put together from their results.
 */
#include "driver/diagnostic.h"

#include <cstdint>
#include <string_view>

#include "driver/program_name.h"
#include "platform/dos/cp437.h"

namespace kelbry {
namespace {

void AppendEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// ShowCp437 turns an empty name into an empty text, so the quotes are put in here; ShowUtf8
// supplies its own.
std::string ShowDosName(std::string_view name) {
  return name.empty() ? "\"\"" : ShowCp437(name);
}

// The length of the UTF-8 sequence at `at` and its code point; 0 when the
// bytes there are no well-formed sequence.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  // The smallest code point that needs this length. The bytes C0 80 decode to 0, which is below
  // 0x80, and are refused as an overlong form.
  char32_t min = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Tested before the loop below, which reads up to text[at + length - 1].
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    // Six bits join per byte: E2 98 BA starts as 0x02, becomes 0x98, then 0x263A.
    code = (code << 6) | (next & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (code < min || code > 0x10FFFF || surrogate) return 0;
  return length;
}

// Characters that a terminal obeys or that hide or reorder the text around
// them: C0, DEL and C1 controls, zero-width and direction marks, the line
// and paragraph separators, the byte-order mark.
bool IsHidden(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x206F) ||
         code == 0xFEFF;
}

std::string LowerName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::string ShowUtf8(std::string_view text) {
  if (text.empty()) return "\"\"";
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t code = 0;
    const std::size_t length = DecodeUtf8(text, at, code);
    // A refused sequence can leave a partial value in code, so length is tested first.
    if (length == 0 || IsHidden(code)) {
      // Of a malformed sequence one byte is escaped and decoding resumes at the next, so a valid
      // character right after it still shows. A hidden character has all its bytes escaped: U+200B
      // gives \xE2\x80\x8B.
      for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
        AppendEscape(out, static_cast<unsigned char>(text[at + i]));
      }
      at += length == 0 ? 1 : length;
      continue;
    }
    out += text.substr(at, length);
    at += length;
  }
  return out;
}

std::string ShowCp437(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte)) {
      AppendEscape(out, byte);
    } else if (byte >= 0x80) {
      out += Cp437Glyph(byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string DiagnosticLine(const FileFailure& failure) {
  return LowerName(ProgramName) + ": " + ShowDosName(failure.name) + " -> " +
         ShowUtf8(failure.path) + ": " + ShowUtf8(failure.reason);
}

}  // namespace kelbry
