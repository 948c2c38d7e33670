/*
 * Joins the arguments into one tail and splits that tail again, so the bounds between arguments
 * are lost: a single argument "a b" becomes two parameters and calls for the usage screen.
 */
#include "driver/command_line.h"

namespace kelbry {

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

std::vector<std::string> SplitParameters(std::string_view tail) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) <= 0x20) ++i;
    std::size_t start = i;
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) > 0x20) ++i;
    // Blanks at the end of the tail leave start at tail.size(), and no empty word is added for
    // them.
    if (i > start) words.emplace_back(tail.substr(start, i - start));
  }
  return words;
}

bool CallsForUsage(std::string_view tail) { return SplitParameters(tail).size() != 1; }

}  // namespace kelbry
