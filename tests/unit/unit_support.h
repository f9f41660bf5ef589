// What the unit tests share: a fixture that gives every test a clean session table and a clean
// fake platform, and short helpers that read results through the exported functions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelmoranthHttp.h"
#include "fake_platform.h"

namespace unit {

inline constexpr const wchar_t* URL = L"https://example.com/page";

// The session's cookie text as HttpGetCookies hands it out (asked for its size first).
std::string Cookies(int handle);
// The session's redirect target as HttpGetLocation hands it out.
std::string Location(int handle);
// The last-error message as HttpGetLastError hands it out.
std::string LastErrorText(int handle);
// "WinHTTP error: <code> (0x<hex>)" written out independently of the library (vhtest::ErrorText).
std::string MessageFor(DWORD code);

struct Reply {
    int result;
    int length;        // *responseLength after the call
    std::string body;  // the first `length` bytes of the buffer
};
// HttpGet into a buffer of `capacity` bytes, passed as *responseLength.
Reply Get(int handle, const wchar_t* url = URL, int capacity = 4096);

// The header lines the library added, in order.
std::vector<std::wstring> HeaderLines();
// The kinds of the handles closed, in order ("session", "connection", "request").
std::vector<std::string> ClosedKinds();

// Every test starts with no session open and a fake platform with no script and no records,
// and ends by checking that no connection or request handle outlived its call, that no handle
// was closed twice and that no connection was closed before its request.
class LibraryTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A new session; fails the test when there is none.
    static int Open();
    static void CloseAll();
};

}  // namespace unit
