/*
 * Makes a uniquely named scratch directory under the system's temporary path when a TempDir is
 * built and deletes the whole tree when it is destroyed. The two free functions move whole files
 * as raw bytes and do not depend on a TempDir.
 */
#include "testing/temp_dir.h"

#ifndef _WIN32
#include <stdlib.h>
#endif

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace kelbry::testing {

#ifdef _WIN32
// Windows has no mkdtemp; a directory that already exists is not taken.
TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 draw(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("kelbry-test-" + std::to_string(draw()));
    std::error_code error;
    // A false return means the name exists or creation failed; either way the next of the 100
    // attempts draws another name.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}
#else
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelbry-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so `pattern` holds the real name only after
  // this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal through `ignored` instead of throwing from a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kelbry::testing
