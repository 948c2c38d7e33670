// kelbry-hold FILE SHARING: holds FILE open to read, as a node showing it
// would, sharing only what SHARING names ("r", "w", "d" for read, write,
// delete), says "held" once it does, and holds it until it is ended. For
// the end-to-end tests of kelbry.exe; built with the Windows tests only.
#include <windows.h>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: kelbry-hold FILE SHARING\n", stderr);
    return 2;
  }
  DWORD share = 0;
  for (char c : std::string_view(argv[2])) {
    if (c == 'r') share |= FILE_SHARE_READ;
    if (c == 'w') share |= FILE_SHARE_WRITE;
    if (c == 'd') share |= FILE_SHARE_DELETE;
  }
  const HANDLE file = ::CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "kelbry-hold: cannot open %s (error %lu)\n", argv[1],
                 static_cast<unsigned long>(::GetLastError()));
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  // No timed wait: under faketime, wine's clocks may disagree.
  ::Sleep(INFINITE);  // holds: the file, until killed
  return 0;
}
