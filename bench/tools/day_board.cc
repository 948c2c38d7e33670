// day_board: rewrites the USER.LST of a sample board so that its days hold
// as many new users as asked, for timing crowded days.
//
//   day_board USER.LST RECORDS LISTED YYYY-MM-DD [DAYS [STRIDE]]
//
// Records 1 to RECORDS (at most 32767); every STRIDE-th of them (default
// 1: all) is live, the others hold user number 0. LISTED of the live ones,
// spread evenly, first called on one of the DAYS days (default 1) before
// the date, taking the days in turn from yesterday back; the others thirty
// days before the window. Names and cities vary so that both orders of a
// day's list have work to do.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/user_record.h"

namespace {

std::uint16_t DaysBack(std::chrono::year_month_day today, int back) {
  const std::chrono::year_month_day date{std::chrono::sys_days(today) - std::chrono::days(back)};
  return kelbry::PackDate(static_cast<int>(date.year()) - 1900,
                          static_cast<int>(unsigned(date.month())),
                          static_cast<int>(unsigned(date.day())));
}

int Usage() {
  std::fputs("usage: day_board USER.LST RECORDS LISTED YYYY-MM-DD [DAYS [STRIDE]]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 7) return Usage();
  const long records = std::strtol(argv[2], nullptr, 10);
  const long listed = std::strtol(argv[3], nullptr, 10);
  const long days = argc > 5 ? std::strtol(argv[5], nullptr, 10) : 1;
  const long stride = argc > 6 ? std::strtol(argv[6], nullptr, 10) : 1;
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  if (std::sscanf(argv[4], "%d-%u-%u", &year, &month, &day) != 3) return Usage();
  const std::chrono::year_month_day today{std::chrono::year(year), std::chrono::month(month),
                                          std::chrono::day(day)};
  const long live = records / std::max(stride, 1L);
  if (records < 1 || records > 32767 || listed < 0 || listed > live || !today.ok() ||
      days < 1 || days > 3000 || stride < 1) {
    return Usage();
  }

  constexpr std::string_view kFirst[] = {"JOHN", "MARY", "ALAN", "ZOE", "PETER", "anna",
                                         "Hank", "LUCIA", "OMAR", "KIM", "EDWARD", "RITA"};
  constexpr std::string_view kLast[] = {"SMITH", "NGUYEN", "O'BRIEN", "MUELLER", "garcia",
                                        "Kowalski", "LEE", "FONTAINE", "ABERNATHY"};
  constexpr std::string_view kCity[] = {"DALLAS, TX", "boston, ma", "Fresno, CA",
                                        "PORTLAND, OR", "MIAMI, FL"};
  constexpr std::uint16_t kBaud[] = {1200, 2400, 9600, 14400, 28800};

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::string data(kelbry::kUserRecordSize, '\0');  // record 0, never read
  const std::uint16_t long_ago = DaysBack(today, static_cast<int>(days) + 30);
  long next_listed = 0;  // index of the next listed user, 0-based
  long live_seen = 0;
  for (long place = 1; place <= records; ++place) {
    const auto i = static_cast<std::size_t>(place);
    kelbry::UserRecord user;
    user.Name = std::string(kFirst[(i * 7) % std::size(kFirst)]) + " " +
                std::string(kLast[(i * 5) % std::size(kLast)]);
    user.CityState = std::string(kCity[i % std::size(kCity)]);
    user.Baud = kBaud[(i * 3) % std::size(kBaud)];
    user.FirstCallDate = long_ago;
    if (place % stride != 0) {
      data += kelbry::EncodeUserRecord(user);  // number 0: not a live user
      continue;
    }
    user.Number = static_cast<std::int16_t>(place);
    // A live user is listed when it is the first at or past the next even step.
    const bool is_listed = next_listed < listed && live_seen * listed >= next_listed * live;
    ++live_seen;
    if (is_listed) {
      user.FirstCallDate = DaysBack(today, static_cast<int>(1 + next_listed % days));
      ++next_listed;
    }
    data += kelbry::EncodeUserRecord(user);
  }
  if (std::fwrite(data.data(), 1, data.size(), out) != data.size() || std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%s: %ld live users, %ld of them first called in the %ld days before %s\n",
              argv[1], live, next_listed, days, argv[4]);
  return 0;
}
