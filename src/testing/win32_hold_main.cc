// kelbry-hold FILE SHARING SECONDS: holds FILE open to read, as a node
// showing it would, sharing only what SHARING names ("r", "w", "d" for
// read, write, delete), and says "held" once it does. It lets go after
// SECONDS or when standard input ends, whichever comes first. For the
// end-to-end tests of kelbry.exe; built with the Windows tests only.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: kelbry-hold FILE SHARING SECONDS\n", stderr);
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
  std::thread([] {
    while (std::getchar() != EOF) {
    }
    std::exit(0);
  }).detach();
  ::Sleep(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10) * 1000));
  ::CloseHandle(file);
  return 0;
}
