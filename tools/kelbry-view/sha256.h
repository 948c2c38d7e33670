// SHA-256 in the base64 form a content security policy names a style by.
#ifndef KELBRY_TOOLS_KELBRY_VIEW_SHA256_H_
#define KELBRY_TOOLS_KELBRY_VIEW_SHA256_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelbry {

std::array<std::uint8_t, 32> Sha256(std::string_view data);
std::string Base64(std::string_view data);
// Base64 of the SHA-256 of `data`.
std::string Sha256Base64(std::string_view data);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_VIEW_SHA256_H_
