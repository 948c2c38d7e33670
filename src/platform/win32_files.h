// The real file system on Windows. DOS names go to Windows in their DOS
// forms only (CheckDosName refuses the rest with path not found), as
// CP437 glyphs in UTF-16; Windows resolves drive letters, the current
// drive's root, relative names and case itself.
//
// The open byte's sharing becomes Windows sharing, which every other
// program on the machine obeys:
//   deny none       read, write and delete sharing
//   deny write      read sharing
//   deny read       write sharing
//   deny all        no sharing
//   compatibility   read and write sharing when opened to read, read
//                   sharing when opened to write
// A conflict is a sharing violation (DOS error 32). Only regular disk
// files are opened: anything else counts as missing.
#ifndef KELBRY_PLATFORM_WIN32_FILES_H_
#define KELBRY_PLATFORM_WIN32_FILES_H_

#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace kelbry {

// What CreateFileW is asked for an open byte.
struct Win32Access {
  std::uint32_t desired = 0;  // GENERIC_READ / GENERIC_WRITE
  std::uint32_t share = 0;    // FILE_SHARE_*
};
// 0, or DOS error 12 for an access or sharing DOS did not define.
int Win32AccessOf(std::uint8_t open_byte, Win32Access& access);

class Win32FileSystem final : public FileSystem {
 protected:
  int DoOpen(std::string_view name, std::uint8_t open_byte, std::unique_ptr<File>& file) override;
  int DoCreate(std::string_view name, std::unique_ptr<File>& file) override;
  int DoProbe(std::string_view name, std::uint8_t open_byte) override;
  int DoRemove(std::string_view name) override;
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_WIN32_FILES_H_
