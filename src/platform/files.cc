#include "platform/files.h"

#include <cstdio>

#include "platform/dos/dos_error.h"

namespace kelbry {
namespace {

// The component of `name` that holds the byte at `at`: where the name goes
// wrong, since nothing of it is looked up.
std::string ComponentAt(std::string_view name, std::size_t at) {
  // A separator at `at` itself ends the component before it: 79 letters and then a separator, with
  // `at` 79, give the 79 letters.
  std::size_t start = at;
  while (start > 0 && !IsDosSeparator(name[start - 1])) --start;
  std::size_t end = at;
  while (end < name.size() && !IsDosSeparator(name[end])) ++end;
  return std::string(name.substr(start, end - start));
}

}  // namespace

std::string NextTemporaryName(std::uint64_t process_id, std::uint64_t ticks) {
  static unsigned counter = 0;
  char name[64];
  std::snprintf(name, sizeof name, ".kelbry-%llu-%u-%llx",
                static_cast<unsigned long long>(process_id), ++counter,
                static_cast<unsigned long long>(ticks & 0xFFFFFFu));
  return name;
}

namespace {

// Takes the run of characters `is` accepts from the front of `name`;
// false when there are fewer than `least` or more than `most`.
template <typename Accepts>
bool TakeRun(std::string_view& name, Accepts is, std::size_t least, std::size_t most) {
  std::size_t count = 0;
  while (count < name.size() && is(name[count])) ++count;
  name.remove_prefix(count);
  return count >= least && count <= most;
}

bool TakeChar(std::string_view& name, char c) {
  if (name.empty() || name.front() != c) return false;
  name.remove_prefix(1);
  return true;
}

}  // namespace

std::string JoinPath(const std::string& dir, std::string_view entry) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += entry;
  return path;
}

bool IsTemporaryName(std::string_view name) {
  constexpr std::string_view kPrefix = ".kelbry-";
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  // The process id and the counter as decimal numbers, the ticks' low 24
  // bits in hexadecimal.
  return TakeRun(name, digit, 1, 20) && TakeChar(name, '-') && TakeRun(name, digit, 1, 10) &&
         TakeChar(name, '-') && TakeRun(name, hex, 1, 6) && name.empty();
}

void FileSystem::NoteFileFailure(std::string_view name, std::string_view reason) {
  *record_ = FileFailure{std::string(name), DoShowPath(name), std::string(reason)};
}

void FileSystem::NoteFailure(std::string path, std::string_view reason, std::string_view name) {
  pending_ = FileFailure{std::string(name), std::move(path), std::string(reason)};
}

int FileSystem::RefuseControlByte(std::string_view name) {
  // The scan has no end check, so the caller must have found a control byte first.
  std::size_t at = 0;
  while (!IsControlByte(name[at])) ++at;
  *record_ = FileFailure{std::string(name), ComponentAt(name, at), "control byte in the name"};
  return kBadName;
}

int FileSystem::RefuseLongName(std::string_view name) {
  *record_ = FileFailure{std::string(name), ComponentAt(name, kMaxFileName),
                         "name longer than 79 characters"};
  return kNameTooLong;
}

int FileSystem::Finish(std::string_view name, int error) {
  // Taken out on success too, so that a note is never told of a later operation.
  std::optional<FileFailure> note = std::move(pending_);
  pending_.reset();
  if (error == dos::kOk) return error;
  if (!note) note = FileFailure{{}, std::string(name), std::string(dos::Reason(error))};
  if (note->name.empty()) note->name = name;
  *record_ = std::move(note);
  return error;
}

}  // namespace kelbry
