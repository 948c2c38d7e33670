// What the program calls itself on the console and in its listings.
#ifndef KELBRY_DRIVER_PROGRAM_NAME_H_
#define KELBRY_DRIVER_PROGRAM_NAME_H_

#include <string_view>

namespace kelbry {

inline constexpr std::string_view ProgramName = "KELBRY";
inline constexpr std::string_view ProgramTitle = "New User List Creator";
inline constexpr std::string_view ProgramVersion = "3.0";
// The host package version the program is made for.
inline constexpr std::string_view HostVersion = "2.6e";

}  // namespace kelbry

#endif  // KELBRY_DRIVER_PROGRAM_NAME_H_
