# Cross-compiling for 64-bit Windows with mingw-w64 (Debian package mingw-w64):
#   cmake -S . -B build/windows/dll -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# VH_MINGW_THREADS picks the compiler's thread model: win32 (default) for the DLL, which must
# not depend on winpthread; posix for the test programs, which need std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VH_MINGW_HOST x86_64-w64-mingw32)
if(NOT VH_MINGW_THREADS)
  set(VH_MINGW_THREADS win32)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VH_MINGW_THREADS)

find_program(CMAKE_C_COMPILER NAMES ${VH_MINGW_HOST}-gcc-${VH_MINGW_THREADS} ${VH_MINGW_HOST}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${VH_MINGW_HOST}-g++-${VH_MINGW_THREADS} ${VH_MINGW_HOST}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${VH_MINGW_HOST}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VH_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry the compiler's runtime, so they run on Windows or Wine with nothing beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Test programs run under Wine when it is installed.
find_program(VH_WINE NAMES wine wine64)
if(VH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VH_WINE})
endif()
