# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads
# variant, which std::thread needs). The runtime is linked in statically,
# so the programs need no DLL beside them. Tests and discovery run under
# wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELBRY_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELBRY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELBRY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KELBRY_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KELBRY_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(KELBRY_WINE NAMES wine wine64)
if(KELBRY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELBRY_WINE})
endif()
