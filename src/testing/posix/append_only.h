// The append-only attribute of a file, for tests whose listing must fail
// to be replaced where the file system keeps such attributes.
#ifndef KELBRY_TESTING_POSIX_APPEND_ONLY_H_
#define KELBRY_TESTING_POSIX_APPEND_ONLY_H_

#include <filesystem>
#include <string>

namespace kelbry::testing {

// Sets or clears the attribute; empty, or the reason it cannot.
std::string SetAppendOnly(const std::filesystem::path& path, bool on);

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_POSIX_APPEND_ONLY_H_
