// A stdio stream whose output tests read back: in memory where the C
// library offers it, else a temporary file.
#ifndef KELBRY_TESTING_CAPTURED_STREAM_H_
#define KELBRY_TESTING_CAPTURED_STREAM_H_

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelbry::testing {

class CapturedStream {
 public:
  CapturedStream() = default;
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  ~CapturedStream() {
    std::fclose(file_);
#ifndef _WIN32
    std::free(data_);
#endif
  }

  std::FILE* file() const { return file_; }

  // Everything written so far.
  std::string Text() {
    std::fflush(file_);
#ifdef _WIN32
    const long end = std::ftell(file_);
    std::string text(static_cast<std::size_t>(end), '\0');
    std::rewind(file_);
    const std::size_t got = std::fread(text.data(), 1, text.size(), file_);
    text.resize(got);
    std::fseek(file_, 0, SEEK_END);
    return text;
#else
    return std::string(data_, size_);
#endif
  }

 private:
#ifdef _WIN32
  std::FILE* file_ = std::tmpfile();
#else
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_ = open_memstream(&data_, &size_);
#endif
};

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_CAPTURED_STREAM_H_
