/*
 * Builds USER.LST records by writing each field at its offset into a zero-filled block, words low
 * byte first.
 */
#include "host/user_record.h"

#include "host/status_record.h"

namespace kelbry {

namespace {
void PutWord(std::string& record, std::size_t offset, std::uint16_t value) {
  record[offset] = static_cast<char>(value & 0xFF);
  record[offset + 1] = static_cast<char>(value >> 8);
}
}  // namespace

std::string EncodeUserRecord(const UserRecord& user) {
  std::string record(kUserRecordSize, '\0');
  WriteLengthPrefixed(record, kNameOffset, user.Name);
  WriteLengthPrefixed(record, kCityStateOffset, user.CityState);
  PutWord(record, kNumberOffset, static_cast<std::uint16_t>(user.Number));
  PutWord(record, kBaudOffset, user.Baud);
  PutWord(record, kFirstCallDateOffset, user.FirstCallDate);
  return record;
}

// Year field 93, month 5, day 17 give 47616 + 160 + 17 = 47793. The masks keep an oversized part
// out of its neighbours, so year 128 becomes 0.
std::uint16_t PackDate(int year_field, int month, int day) {
  return static_cast<std::uint16_t>(((year_field & 0x7F) << 9) | ((month & 0x0F) << 5) |
                                    (day & 0x1F));
}

}  // namespace kelbry
