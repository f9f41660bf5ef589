# Cross-compiling for 64-bit Windows with mingw-w64 (Debian package mingw-w64):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VH_MINGW_HOST x86_64-w64-mingw32)

# The win32 thread model comes first: the DLL must not depend on winpthread.
find_program(CMAKE_C_COMPILER NAMES ${VH_MINGW_HOST}-gcc-win32 ${VH_MINGW_HOST}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VH_MINGW_HOST}-g++-win32 ${VH_MINGW_HOST}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VH_MINGW_HOST}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${VH_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine when it is installed.
find_program(VH_WINE NAMES wine wine64)
if(VH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VH_WINE})
endif()
