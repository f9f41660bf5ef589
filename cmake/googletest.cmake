# Provides GoogleTest to the tests as GTest::gtest, GTest::gtest_main, GTest::gmock and
# GTest::gmock_main: the system's package natively, and built from its source (Debian's
# googletest package puts it in /usr/src/googletest) when cross-building for Windows.
if(TARGET GTest::gtest)
  return()
endif()

if(NOT (CMAKE_CROSSCOMPILING AND WIN32))
  find_package(GTest REQUIRED)
  return()
endif()

include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <mutex>\nint main() { std::mutex m; m.lock(); }"
                          VH_CXX_HAS_STD_MUTEX)
if(NOT VH_CXX_HAS_STD_MUTEX)
  message(FATAL_ERROR "GoogleTest and the tests need std::mutex and std::thread, which this "
                      "compiler lacks (mingw-w64's win32 thread model). Build the tests with "
                      "-DVH_MINGW_THREADS=posix, as scripts/test-windows.sh does.")
endif()

set(VH_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${VH_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
