#include "unit_support.h"

#include "read_text.h"
#include "session/session.h"

namespace unit {

std::string Cookies(int handle) {
    return vhtest::ReadText(HttpGetCookies, handle);
}

std::string Location(int handle) {
    return vhtest::ReadText(HttpGetLocation, handle);
}

std::string LastErrorText(int handle) {
    return vhtest::LastErrorText(HttpGetLastError, handle);
}

std::string MessageFor(DWORD code) {
    return vhtest::ErrorText(code);
}

Reply Get(int handle, const wchar_t* url, int capacity) {
    std::string buffer(static_cast<std::size_t>(capacity > 0 ? capacity : 0), '\x7f');
    int length = capacity;
    Reply reply{HttpGet(handle, url, buffer.data(), &length), length, {}};
    if (length > 0 && length <= capacity) reply.body = buffer.substr(0, length);
    return reply;
}

std::vector<std::wstring> HeaderLines() {
    std::vector<std::wstring> lines;
    for (const fake::HeaderCall& call : fake::Headers()) lines.push_back(call.text);
    return lines;
}

std::vector<std::string> ClosedKinds() {
    std::vector<std::string> kinds;
    for (const std::string& word : fake::Trace()) {
        if (word.rfind("close ", 0) == 0) kinds.push_back(word.substr(6));
    }
    return kinds;
}

void LibraryTest::SetUp() {
    CloseAll();
    fake::Reset();
    SetLastError(0);
}

void LibraryTest::TearDown() {
    EXPECT_EQ(fake::OpenHandles(fake::Kind::Request), 0) << "a request handle was left open";
    EXPECT_EQ(fake::OpenHandles(fake::Kind::Connection), 0) << "a connection handle was left open";
    EXPECT_EQ(fake::BadCloses(), 0) << "a handle was closed twice, or was never handed out";
    EXPECT_EQ(fake::ParentsClosedFirst(), 0) << "a connection was closed before its request";
    CloseAll();
}

int LibraryTest::Open() {
    const int handle = HttpInit();
    EXPECT_NE(handle, 0) << "HttpInit failed";
    return handle;
}

void LibraryTest::CloseAll() {
    for (int handle = 1; handle <= MAX_SESSIONS; ++handle) HttpClose(handle);
}

}  // namespace unit
