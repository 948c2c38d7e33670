// Reads an open file to its end in small steps, so that tests also see
// reads that end in the middle of a request.
#ifndef KELBRY_TESTING_READ_ALL_H_
#define KELBRY_TESTING_READ_ALL_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/files.h"

namespace kelbry::testing {

inline std::string ReadAll(File& file, std::size_t step = 7) {
  std::string text;
  std::vector<char> block(step);
  std::size_t got = 0;
  do {
    EXPECT_EQ(file.Read(block.data(), block.size(), got), dos::kOk);
    text.append(block.data(), got);
  } while (got == block.size());
  return text;
}

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_READ_ALL_H_
