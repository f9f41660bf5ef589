# vh_find_googletest(REQUIRED|OPTIONAL): provides GoogleTest to the tests as GTest::gtest,
# GTest::gtest_main, GTest::gmock and GTest::gmock_main: the system's package natively, and built
# from its source (Debian's googletest package puts it in /usr/src/googletest) when
# cross-building for Windows. Sets VH_HAVE_GTEST; when it is false, VH_GTEST_MISSING says why.
# REQUIRED stops the configure with that reason instead.
#
# A macro, so that the imported targets and variables land in the caller's directory.
macro(vh_find_googletest mode)
  set(VH_HAVE_GTEST OFF)
  set(VH_GTEST_MISSING "")
  if(TARGET GTest::gtest)
    set(VH_HAVE_GTEST ON)
  elseif(NOT (CMAKE_CROSSCOMPILING AND WIN32))
    find_package(GTest QUIET)
    if(GTest_FOUND)
      set(VH_HAVE_GTEST ON)
    else()
      set(VH_GTEST_MISSING "GoogleTest was not found (Debian: libgtest-dev libgmock-dev)")
    endif()
  else()
    set(VH_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
    include(CheckCXXSourceCompiles)
    check_cxx_source_compiles("#include <mutex>\nint main() { std::mutex m; m.lock(); }"
                              VH_CXX_HAS_STD_MUTEX)
    if(NOT EXISTS ${VH_GOOGLETEST_SOURCE}/CMakeLists.txt)
      set(VH_GTEST_MISSING "GoogleTest's source was not found in ${VH_GOOGLETEST_SOURCE} "
                           "(Debian: googletest; or set VH_GOOGLETEST_SOURCE)")
    elseif(NOT VH_CXX_HAS_STD_MUTEX)
      set(VH_GTEST_MISSING "GoogleTest and the tests need std::mutex and std::thread, which "
                           "this compiler lacks (mingw-w64's win32 thread model). Build the "
                           "tests with -DVH_MINGW_THREADS=posix, as scripts/test-windows.sh does")
    else()
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
      add_subdirectory(${VH_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
      set(VH_HAVE_GTEST ON)
    endif()
    string(JOIN "" VH_GTEST_MISSING ${VH_GTEST_MISSING})
  endif()
  if(NOT VH_HAVE_GTEST AND "${mode}" STREQUAL "REQUIRED")
    message(FATAL_ERROR "VH_BUILD_TESTS=ON, but ${VH_GTEST_MISSING}.")
  endif()
endmacro()
