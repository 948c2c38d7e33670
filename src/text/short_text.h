// A text with a declared maximum below 255, held in place: a field of a
// record that keeps only its first `Max` characters, as such a field is
// declared. Copied and moved as plain bytes, so a record of them never
// takes memory of its own.
#ifndef KELBRY_TEXT_SHORT_TEXT_H_
#define KELBRY_TEXT_SHORT_TEXT_H_

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelbry {

template <std::size_t Max>
class ShortText {
  static_assert(Max > 0 && Max < 256);

 public:
  ShortText() = default;
  // The first Max characters of `text`.
  ShortText(std::string_view text) { Assign(text); }

  void Assign(std::string_view text) {
    size_ = static_cast<std::uint8_t>(std::min(text.size(), Max));
    std::copy_n(text.data(), size_, bytes_.data());
  }
  // Room for Max characters, written by the caller, who then sets how many.
  char* Room() { return bytes_.data(); }
  void SetSize(std::size_t size) { size_ = static_cast<std::uint8_t>(std::min(size, Max)); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return bytes_.data(); }
  const char* begin() const { return bytes_.data(); }
  const char* end() const { return bytes_.data() + size_; }
  std::string_view view() const { return {bytes_.data(), size_}; }
  // Converts both ways, as the strings it stands for did.
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }

  // Bytes compare unsigned, as texts do.
  friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
  friend std::weak_ordering operator<=>(const ShortText& a, const ShortText& b) {
    return a.view() <=> b.view();
  }
  friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }

 private:
  std::array<char, Max> bytes_{};
  std::uint8_t size_ = 0;
};

}  // namespace kelbry

#endif  // KELBRY_TEXT_SHORT_TEXT_H_
