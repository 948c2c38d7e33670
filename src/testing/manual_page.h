// Reading a manual page's roff source in tests, to hold it in step with a
// program's --help.
#ifndef KELBRY_TESTING_MANUAL_PAGE_H_
#define KELBRY_TESTING_MANUAL_PAGE_H_

#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace kelbry::testing {

// The long options named in `text`, its roff escapes taken out.
inline std::set<std::string> LongOptions(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "\\-") ++i;
    plain += text[i];
  }
  auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
  std::set<std::string> options;
  for (std::size_t at = plain.find("--"); at != std::string::npos; at = plain.find("--", at)) {
    std::size_t end = at + 2;
    if (end < plain.size() && letter(plain[end])) {
      while (end < plain.size() && (letter(plain[end]) || plain[end] == '-')) ++end;
      options.insert(plain.substr(at, end - at));
    }
    at = end;
  }
  return options;
}

// The lines of one section (.SH HEADING) of a manual page.
inline std::string ManualSection(const std::string& page, const std::string& heading) {
  std::istringstream in(page);
  std::string section;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SH")) {
      inside = line == ".SH " + heading;
    } else if (inside) {
      section += line + "\n";
    }
  }
  return section;
}

// The tag lines of the tagged paragraphs (.TP) of a section.
inline std::string ManualTags(const std::string& section) {
  std::istringstream in(section);
  std::string tags;
  bool next = false;
  for (std::string line; std::getline(in, line);) {
    if (next) tags += line + "\n";
    next = line.starts_with(".TP");
  }
  return tags;
}

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_MANUAL_PAGE_H_
