# Cross-compiles for 64-bit Windows from Debian with mingw-w64 (packages
# g++-mingw-w64-x86-64-posix and wine64). The posix thread model gives std::thread and
# std::mutex; test programs run under Wine through the cross-compiling emulator.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVANTIDE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVANTIDE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANTIDE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANTIDE_MINGW_TRIPLE}-windres)

# Libraries and headers only from the cross sysroot; programs (the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANTIDE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine64 launcher; ctest and gtest's test discovery run the programs through it.
find_program(KORVANTIDE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT KORVANTIDE_WINE64)
  find_program(KORVANTIDE_WINE64 NAMES wine64 wine)
endif()
if(KORVANTIDE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANTIDE_WINE64})
endif()

# One self-contained .exe: the C and C++ runtimes and winpthreads linked in, no DLL to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
