/*
 * Converts between the raw status record and the few fields the program uses, each at a fixed
 * offset. Decoding keeps the whole record beside the copied fields; encoding fills those fields
 * into a zeroed record.
 */
#include "host/status_record.h"

#include <algorithm>

namespace kelbry {

std::string ReadLengthPrefixed(std::string_view raw, std::size_t offset) {
  return std::string(ViewLengthPrefixed(raw, offset));
}

// The length must fit one byte, hence the cut at 255. `raw` is not grown, so it must already have
// room: "AB" at 762 sets bytes 762 to 764 to 2, 'A' and 'B'.
void WriteLengthPrefixed(std::string& raw, std::size_t offset, std::string_view text) {
  std::size_t length = std::min<std::size_t>(text.size(), 255);
  raw[offset] = static_cast<char>(length);
  std::copy_n(text.begin(), length, raw.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

StatusRecord DecodeStatusRecord(std::string_view raw) {
  StatusRecord record;
  record.raw = std::string(raw);
  record.OutputDir = ReadLengthPrefixed(raw, kOutputDirOffset);
  record.FallbackUserDir = ReadLengthPrefixed(raw, kFallbackUserDirOffset);
  record.UserDir = ReadLengthPrefixed(raw, kUserDirOffset);
  record.HeaderTitle = ReadLengthPrefixed(raw, kHeaderTitleOffset);
  // A record too short to hold the flag reads as false.
  record.UseFallbackUserDir =
      raw.size() > kUseFallbackUserDirOffset && raw[kUseFallbackUserDirOffset] != 0;
  return record;
}

std::string EncodeStatusRecord(std::string_view output_dir,
                               std::string_view fallback_user_dir,
                               std::string_view user_dir,
                               std::string_view header_title,
                               bool use_fallback_user_dir) {
  std::string raw(kStatusRecordSize, '\0');
  // Written in offset order, so an over-long field is overwritten by the
  // next one exactly as it would be in the host's own record.
  WriteLengthPrefixed(raw, kOutputDirOffset, output_dir);
  WriteLengthPrefixed(raw, kFallbackUserDirOffset, fallback_user_dir);
  WriteLengthPrefixed(raw, kUserDirOffset, user_dir);
  WriteLengthPrefixed(raw, kHeaderTitleOffset, header_title);
  // The title ends at 858 + 255 = 1113 at the latest, so it cannot reach this byte.
  raw[kUseFallbackUserDirOffset] = use_fallback_user_dir ? 1 : 0;
  return raw;
}

}  // namespace kelbry
