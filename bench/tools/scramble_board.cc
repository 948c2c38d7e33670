// scramble_board: overwrites the name and city of every record of a
// USER.LST with random bytes, length bytes included, for comparing two
// builds on texts that hold every byte value.
//
//   scramble_board USER.LST SEED
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>

#include "host/user_record.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) == "--help") {
    std::cerr << "usage: scramble_board USER.LST SEED\n";
    return argc == 2 && std::string_view(argv[1]) == "--help" ? 0 : 2;
  }
  std::fstream file(argv[1], std::ios::in | std::ios::out | std::ios::binary);
  if (!file) {
    std::cerr << "scramble_board: cannot open " << argv[1] << "\n";
    return 1;
  }
  std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
  std::uniform_int_distribution<int> byte(0, 255);
  // Mostly short texts, now and then one past its field.
  std::uniform_int_distribution<int> length(0, 40);
  std::string record(kelbry::kUserRecordSize, '\0');
  const auto step = static_cast<std::streamoff>(kelbry::kUserRecordSize);
  for (std::streamoff at = step;; at += step) {
    file.seekg(at);
    if (!file.read(record.data(), static_cast<std::streamsize>(record.size()))) break;
    for (std::size_t field : {kelbry::kNameOffset, kelbry::kCityStateOffset}) {
      const int size = length(random) == 40 ? byte(random) : length(random);
      record[field] = static_cast<char>(size);
      for (std::size_t i = 1; i <= 60; ++i) record[field + i] = static_cast<char>(byte(random));
    }
    file.seekp(at);
    file.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
  return file.bad() ? 1 : 0;
}
