// All file access of the program, in DOS terms: DOS names, the open byte of
// DOS's open call, and DOS error codes as results (0 for success).
#ifndef KELBRY_PLATFORM_FILES_H_
#define KELBRY_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kelbry {

// Bits 0-2 of an open byte: the access asked for.
inline constexpr std::uint8_t kAccessRead = 0x00;
inline constexpr std::uint8_t kAccessWrite = 0x01;
inline constexpr std::uint8_t kAccessReadWrite = 0x02;
// Bits 4-6: the sharing asked for.
inline constexpr std::uint8_t kShareCompatibility = 0x00;
inline constexpr std::uint8_t kShareDenyAll = 0x10;
inline constexpr std::uint8_t kShareDenyWrite = 0x20;
inline constexpr std::uint8_t kShareDenyNone = 0x40;

// DOS cuts a file name after its 79th character.
inline constexpr std::size_t kMaxFileName = 79;
// What Create and Remove give for a longer name: DOS's path not found.
inline constexpr int kNameTooLong = 3;

enum class SeekFrom { kStart, kEnd };

// An open file. Destroying it releases the handle without reporting.
class File {
 public:
  virtual ~File() = default;
  // Reads up to `count` bytes; `got` falls short of `count` only at the end
  // of the file.
  virtual int Read(char* buffer, std::size_t count, std::size_t& got) = 0;
  // Writes all of `data`; a disk that fills up gives kDiskWriteError.
  virtual int Write(std::string_view data) = 0;
  virtual int Seek(std::int64_t offset, SeekFrom from, std::int64_t& position) = 0;
  virtual int Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The name is cut to 79 characters first, as DOS does.
  int Open(std::string_view name, std::uint8_t open_byte, std::unique_ptr<File>& file) {
    return DoOpen(CutName(name), open_byte, file);
  }
  // Creates the file, or empties an existing one, for writing. A name
  // longer than 79 characters is refused (path not found), not cut: the
  // cut name could be any other file, even a directory's name.
  int Create(std::string_view name, std::unique_ptr<File>& file) {
    if (name.size() > kMaxFileName) return kNameTooLong;
    return DoCreate(name, file);
  }
  // What Open with this open byte would give, without opening the file for
  // writing (so nobody watching the file sees a write-close).
  int Probe(std::string_view name, std::uint8_t open_byte) {
    return DoProbe(CutName(name), open_byte);
  }
  // Refuses an over-long name as Create does.
  int Remove(std::string_view name) {
    if (name.size() > kMaxFileName) return kNameTooLong;
    return DoRemove(name);
  }

  // Major DOS version the layer answers to a get-version call; sharing bits
  // only mean something from 3 on.
  virtual int DosMajorVersion() const { return 5; }

 protected:
  virtual int DoOpen(std::string_view name, std::uint8_t open_byte,
                     std::unique_ptr<File>& file) = 0;
  virtual int DoCreate(std::string_view name, std::unique_ptr<File>& file) = 0;
  virtual int DoProbe(std::string_view name, std::uint8_t open_byte) = 0;
  virtual int DoRemove(std::string_view name) = 0;

 private:
  static std::string_view CutName(std::string_view name) {
    return name.substr(0, kMaxFileName);
  }
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_FILES_H_
