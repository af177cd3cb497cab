# Cross build for 32-bit Windows with the MinGW-w64 compilers (i686-w64-mingw32).
#   cmake --preset windows    (or: cmake -S . -B DIR --toolchain cmake/i686-w64-mingw32.cmake)
# Test programs run under Wine when it is installed (CMAKE_CROSSCOMPILING_EMULATOR),
# in the prefix named by WINEPREFIX, or in the build directory's wineprefix by default.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(PS30_MINGW_TRIPLE i686-w64-mingw32)

# The posix thread model gives the standard library its full <thread> and <mutex>
# on this compiler version; the win32 model is the fallback.
find_program(PS30_MINGW_CXX NAMES ${PS30_MINGW_TRIPLE}-g++-posix ${PS30_MINGW_TRIPLE}-g++ REQUIRED)
find_program(PS30_MINGW_CC NAMES ${PS30_MINGW_TRIPLE}-gcc-posix ${PS30_MINGW_TRIPLE}-gcc REQUIRED)
set(CMAKE_C_COMPILER ${PS30_MINGW_CC})
set(CMAKE_CXX_COMPILER ${PS30_MINGW_CXX})
set(CMAKE_RC_COMPILER ${PS30_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PS30_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 reports -Wrestrict on std::string concatenation inlined into 32-bit
# code (a known false positive of that release); -Wall cannot override an
# explicit -Wno-, so this holds for every target.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

# Every program of this build carries its run time with it, so that the DLL and
# the executables need nothing beyond the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(PS30_WINE NAMES wine)
if(PS30_WINE)
  if(DEFINED ENV{WINEPREFIX})
    set(PS30_WINEPREFIX "$ENV{WINEPREFIX}")
  else()
    set(PS30_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${PS30_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${PS30_WINE})
endif()
