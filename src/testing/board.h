// Test boards: the host's files built from plain descriptions, so tests
// never carry hand-edited binaries. Header-only; used by tests alone.
#ifndef KELBRY_TESTING_BOARD_H_
#define KELBRY_TESTING_BOARD_H_

#include <string>
#include <string_view>
#include <vector>

#include "host/status_record.h"
#include "host/user_record.h"

namespace kelbry::testing {

struct BoardStatus {
  std::string output_dir = "C:\\KVR\\";
  std::string fallback_user_dir = "C:\\KVR\\BACKUP\\";
  std::string user_dir = "C:\\KVR\\USERS\\";
  std::string header_title = "THE TEST BOARD";
  bool use_fallback_user_dir = false;
};

inline std::string StatusFile(const BoardStatus& s) {
  return EncodeStatusRecord(s.output_dir, s.fallback_user_dir, s.user_dir, s.header_title,
                            s.use_fallback_user_dir);
}

// A live user for record `number`; first call given as a four-digit year.
inline UserRecord User(int number, std::string name, int year, int month, int day,
                       std::string city = "", std::uint16_t baud = 2400) {
  UserRecord user;
  user.Name = std::move(name);
  user.CityState = std::move(city);
  user.Number = static_cast<std::int16_t>(number);
  user.Baud = baud;
  user.FirstCallDate = PackDate(year - 1900, month, day);
  return user;
}

// USER.LST: record 0 (never read, filled with junk to prove it), then the
// records in place order.
inline std::string UserFile(const std::vector<UserRecord>& records) {
  UserRecord zero;
  zero.Name = "RECORD ZERO";
  zero.Number = 0;
  std::string file = EncodeUserRecord(zero);
  for (const UserRecord& record : records) file += EncodeUserRecord(record);
  return file;
}

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_BOARD_H_
