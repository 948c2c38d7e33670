#include "platform/dos/log_display.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos/cp437.h"

namespace kelbry {

LogDisplay::LogDisplay(std::FILE* out) : out_(out) {}

void LogDisplay::RowLeft(const Console& console, int row) { WriteRow(console, row, true); }

void LogDisplay::RowRunsOn(const Console& console, int row) { WriteRow(console, row, false); }

namespace {

// One thread writes the log: the stream's lock is only a cost, where the C
// library lets it go.
std::size_t PutBytes(const char* bytes, std::size_t size, std::FILE* out) {
#if defined(__GLIBC__)
  return fwrite_unlocked(bytes, 1, size, out);
#else
  return std::fwrite(bytes, 1, size, out);
#endif
}

#if defined(__SSE2__)
// The glyphs of the 16 cells at `cells` into `out` when all are printable
// ASCII, each its own glyph: then true.
bool PutAsciiCells(const Cell* cells, char* out) {
  const auto load = [&](int quarter) {
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 4 * quarter)),
                         _mm_set1_epi32(0xFF));
  };
  const __m128i glyphs = _mm_packus_epi16(_mm_packs_epi32(load(0), load(1)),
                                          _mm_packs_epi32(load(2), load(3)));
  // Signed compares: bytes from 0x80 up count as below 0x20.
  const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(glyphs, _mm_set1_epi8(0x1F)),
                                          _mm_cmplt_epi8(glyphs, _mm_set1_epi8(0x7F)));
  if (_mm_movemask_epi8(printable) != 0xFFFF) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), glyphs);
  return true;
}
#endif

}  // namespace

void LogDisplay::WriteRow(const Console& console, int row, bool line_end) {
  if (broken()) return;
  const auto& cells = console.RowCells(row);
  std::size_t used = cells.size();
  // A NUL shows as a blank, so it trails like one; a row the text runs on
  // from keeps its blanks, which stand between words.
  while (line_end && used > 0 && (cells[used - 1].ch == ' ' || cells[used - 1].ch == 0)) --used;
  // Built on the stack, since every line a long listing shows passes here:
  // at most three UTF-8 bytes a glyph, and the line end.
  std::array<char, kScreenColumns * 3 + 1> line;
  std::size_t size = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Mostly plain ASCII, which goes over 16 cells at a time.
  while (i + 16 <= used && PutAsciiCells(cells.data() + i, line.data() + size)) {
    i += 16;
    size += 16;
  }
#endif
  for (; i < used; ++i) {
    const std::uint8_t ch = cells[i].ch;
    if (IsOwnGlyph(ch)) {
      line[size++] = static_cast<char>(ch);
      continue;
    }
    for (char byte : Cp437Glyph(ch)) line[size++] = byte;
  }
  if (line_end) line[size++] = '\n';
  // Unbuffered, a failed fwrite may still claim the whole count.
  if (PutBytes(line.data(), size, out_) != size || std::ferror(out_)) OutputFailed(errno);
}

void LogDisplay::Sync(const Console&) {
  if (!broken() && std::fflush(out_) != 0) OutputFailed(errno);
}

}  // namespace kelbry
