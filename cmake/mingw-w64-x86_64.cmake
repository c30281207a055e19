# Cross-compiling the native Windows console build with MinGW-w64 (Debian: g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DDORMCUT_TESTS=OFF
#   cmake --build build-win
# The programs are linked statically, so each .exe runs on its own without MinGW's DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DORMCUT_MINGW_PREFIX x86_64-w64-mingw32)
# The "-posix" variant has the full C++ thread library; either works for the program itself.
find_program(CMAKE_CXX_COMPILER NAMES ${DORMCUT_MINGW_PREFIX}-g++-posix ${DORMCUT_MINGW_PREFIX}-g++
  REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${DORMCUT_MINGW_PREFIX}-gcc-posix ${DORMCUT_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${DORMCUT_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DORMCUT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
