// The host's status record: the first 6,253 bytes of STATUS.DAT.
#ifndef KELBRY_HOST_STATUS_RECORD_H_
#define KELBRY_HOST_STATUS_RECORD_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kelbry {

inline constexpr std::size_t kStatusRecordSize = 6253;

// Offsets of the fields the program uses.
inline constexpr std::size_t kOutputDirOffset = 0;
inline constexpr std::size_t kFallbackUserDirOffset = 762;
inline constexpr std::size_t kUserDirOffset = 814;
inline constexpr std::size_t kHeaderTitleOffset = 858;
inline constexpr std::size_t kUseFallbackUserDirOffset = 3636;

struct StatusRecord {
  // The whole record as read; the fields below are decoded from it.
  std::string raw;
  // The directories end with their separator as the host stores them.
  std::string OutputDir;
  std::string FallbackUserDir;
  std::string UserDir;
  std::string HeaderTitle;
  bool UseFallbackUserDir = false;  // any nonzero byte
};

// `raw` must hold kStatusRecordSize bytes.
StatusRecord DecodeStatusRecord(std::string_view raw);

// A record with these fields and zeros elsewhere, for test boards and the
// sample board tool. Texts are cut to 255 bytes.
std::string EncodeStatusRecord(std::string_view output_dir,
                               std::string_view fallback_user_dir,
                               std::string_view user_dir,
                               std::string_view header_title,
                               bool use_fallback_user_dir);

// A length-prefixed string at `offset`: one length byte n, then n bytes
// (fewer when `raw` ends first).
std::string ReadLengthPrefixed(std::string_view raw, std::size_t offset);
// The same in place, for the scan's records.
inline std::string_view ViewLengthPrefixed(std::string_view raw, std::size_t offset) {
  if (offset >= raw.size()) return {};
  return raw.substr(offset + 1, static_cast<unsigned char>(raw[offset]));
}
void WriteLengthPrefixed(std::string& raw, std::size_t offset, std::string_view text);

}  // namespace kelbry

#endif  // KELBRY_HOST_STATUS_RECORD_H_
