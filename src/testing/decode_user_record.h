// A USER.LST record read back whole, to check what a tool wrote; the scan
// itself reads only the fields it needs, where they stand.
#ifndef KELBRY_TESTING_DECODE_USER_RECORD_H_
#define KELBRY_TESTING_DECODE_USER_RECORD_H_

#include <string_view>

#include "host/status_record.h"
#include "host/user_record.h"

namespace kelbry::testing {

// `record` must hold kUserRecordSize bytes.
inline UserRecord DecodeUserRecord(std::string_view record) {
  UserRecord user;
  user.Name = ReadLengthPrefixed(record, kNameOffset);
  user.CityState = ReadLengthPrefixed(record, kCityStateOffset);
  user.Number = static_cast<std::int16_t>(ReadWord(record, kNumberOffset));
  user.Baud = ReadWord(record, kBaudOffset);
  user.FirstCallDate = ReadWord(record, kFirstCallDateOffset);
  return user;
}

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_DECODE_USER_RECORD_H_
