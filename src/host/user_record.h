// One 585-byte record of USER.LST, as far as the program reads it.
// Integers are little-endian; strings are length-prefixed.
#ifndef KELBRY_HOST_USER_RECORD_H_
#define KELBRY_HOST_USER_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelbry {

inline constexpr std::size_t kUserRecordSize = 585;
// USER.LST is read this many records at a time.
inline constexpr std::size_t kScanBlockRecords = 51;

inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kCityStateOffset = 136;
inline constexpr std::size_t kNumberOffset = 464;
inline constexpr std::size_t kBaudOffset = 480;
inline constexpr std::size_t kFirstCallDateOffset = 516;

struct UserRecord {
  std::string Name;
  std::string CityState;
  std::int16_t Number = 0;
  std::uint16_t Baud = 0;
  std::uint16_t FirstCallDate = 0;  // packed date word
};

// Inline: the scan reads a word of every record.
inline std::uint16_t ReadWord(std::string_view record, std::size_t offset) {
  auto low = static_cast<unsigned char>(record[offset]);
  auto high = static_cast<unsigned char>(record[offset + 1]);
  return static_cast<std::uint16_t>(low | (high << 8));
}

// The 585 bytes of a record with these fields and zeros elsewhere.
std::string EncodeUserRecord(const UserRecord& user);

// The host's date word: bits 0-4 day, 5-8 month, 9-15 the year less 1900
// (only its last two digits are ever compared).
std::uint16_t PackDate(int year_field, int month, int day);

}  // namespace kelbry

#endif  // KELBRY_HOST_USER_RECORD_H_
