// HttpSetUserAgent: the platform session is closed and reopened under the new agent text, cut
// at 255 units but never inside a surrogate pair, without the TLS setting; text that could add
// a request line, a null agent and a bad handle change nothing.
#include "session/session.h"
#include "unit_support.h"

namespace {

using unit::LibraryTest;

// Each letter depends only on its index, so Letters(255) is exactly the first 255 characters of
// Letters(300). Index 255 gives 255 % 26 = 21, the letter v, so keeping one character too many
// shows up as a different text.
std::wstring Letters(std::size_t count) {
    std::wstring text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
    return text;
}

class UserAgentTest : public LibraryTest {};

TEST_F(UserAgentTest, ReopensThePlatformSessionUnderTheFirst255Characters) {
    // U+1F600 as UTF-16 writes it: a surrogate pair, two units.
    const std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    const std::wstring high(1, static_cast<wchar_t>(0xD83D));
    struct Row {
        std::wstring agent;
        std::wstring opened;
    };
    std::vector<Row> rows = {
        {Letters(300), Letters(255)},
        {Letters(256), Letters(255)},
        {Letters(255), Letters(255)},
        {L"Agent/1.0 (\u00e9)", L"Agent/1.0 (\u00e9)"},
        {L"", L""},
        // A pair the cut would split goes whole or not at all: its half alone is no character.
        {Letters(254) + pair + L"tail", Letters(254)},
        {Letters(254) + pair, Letters(254)},
        {Letters(253) + pair + L"tail", Letters(253) + pair},
        // A half the host sent alone is no pair: the cut stays where it was.
        {Letters(254) + high + L"x", Letters(254) + high},
    };
    if constexpr (sizeof(wchar_t) == 4) {
        // Where a unit is a whole code point, U+1F600 is one unit, and the 255th.
        const std::wstring wide(1, static_cast<wchar_t>(0x1F600));
        rows.push_back({Letters(254) + wide + L"tail", Letters(254) + wide});
    }
    for (const auto& row : rows) {
        SCOPED_TRACE("agent of " + std::to_string(row.agent.size()) + " characters");
        const int handle = Open();
        const HINTERNET before = GetSession(handle)->hSession;
        fake::ClearRecords();

        HttpSetUserAgent(handle, row.agent.c_str());

        EXPECT_EQ(fake::Trace(), (std::vector<std::string>{"close session", "open"}))
            << "the old platform session must be closed, then one opened, with no option set";
        ASSERT_EQ(fake::Closes().size(), 1u);
        EXPECT_EQ(fake::Closes()[0].handle, before);
        const auto opens = fake::Opens();
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].agent, row.opened);
        EXPECT_EQ(opens[0].accessType, 0u);
        EXPECT_FALSE(opens[0].proxyNameGiven);
        EXPECT_FALSE(opens[0].proxyBypassGiven);
        EXPECT_EQ(opens[0].flags, 0u);
        EXPECT_EQ(GetSession(handle)->hSession, opens[0].result);

        // Requests now run on the new platform session.
        ASSERT_EQ(unit::Get(handle).result, 200);
        EXPECT_EQ(fake::Connects()[0].session, opens[0].result);
        HttpClose(handle);
    }
}

TEST_F(UserAgentTest, ChangesNothingForTextThatCannotStandInAHeaderANullAgentOrABadHandle) {
    const int handle = Open();
    const HINTERNET platform = GetSession(handle)->hSession;
    // Opened while the first handle is still in use, so the closed number differs from it and was
    // once valid.
    const int closed = Open();
    HttpClose(closed);
    HttpSetCookies(handle, L"a=1");
    fake::ClearRecords();

    // In the two control character rows the x after the escape is no hex digit, so it ends the
    // escape and is ordinary text.
    const struct {
        const char* name;
        int handle;
        const wchar_t* agent;
    } rows[] = {
        {"carriage return", handle, L"Agent\rX-Injected: yes"},
        {"line feed", handle, L"Agent\nX-Injected: yes"},
        {"CR LF at the end", handle, L"Agent\r\n"},
        {"control 0x01", handle, L"Agent\x01x"},
        {"DEL", handle, L"Agent\x7fx"},
        {"null agent", handle, nullptr},
        {"handle 0", 0, L"Agent"},
        {"negative handle", -1, L"Agent"},
        {"handle 33", 33, L"Agent"},
        {"closed handle", closed, L"Agent"},
    };
    // The records are not cleared between rows, so a platform call made by one row fails the later
    // rows as well. The rows with a bad handle also check that the open session was left alone.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpSetUserAgent(row.handle, row.agent);
        EXPECT_TRUE(fake::Trace().empty()) << "a platform call was made";
        EXPECT_EQ(GetSession(handle)->hSession, platform);
        EXPECT_EQ(std::wstring(GetSession(handle)->userAgent), DEFAULT_USER_AGENT);
    }
    EXPECT_EQ(unit::Cookies(handle), "a=1");
}

TEST_F(UserAgentTest, AFailedReopenLeavesAnOpenHandleWithoutPlatformSession) {
    const int handle = Open();
    HttpSetCookies(handle, L"a=1");
    fake::FailStep(fake::Step::Open, ERROR_WINHTTP_INTERNAL_ERROR, 0, 1);
    HttpSetUserAgent(handle, L"agent");
    fake::ClearRecords();

    ASSERT_NE(GetSession(handle), nullptr);
    EXPECT_EQ(unit::Cookies(handle), "a=1");
    const unit::Reply reply = unit::Get(handle);
    EXPECT_EQ(reply.result, ERR_CONNECT);
    EXPECT_EQ(reply.length, 0);
    EXPECT_TRUE(fake::Connects().empty()) << "a connection was tried on no platform session";
    // No platform session is the first answer, before the target's limit.
    const std::wstring longPath = L"http://example.com/" + std::wstring(2047, L'p');
    EXPECT_EQ(unit::Get(handle, longPath.c_str()).result, ERR_CONNECT);

    // Setting an agent again retries the open.
    HttpSetUserAgent(handle, L"agent");
    ASSERT_NE(GetSession(handle)->hSession, nullptr);
    EXPECT_EQ(unit::Get(handle).result, 200);

    fake::FailStep(fake::Step::Open, ERROR_WINHTTP_INTERNAL_ERROR, 0, 1);
    HttpSetUserAgent(handle, L"again");
    fake::ClearRecords();
    HttpClose(handle);
    EXPECT_TRUE(fake::Closes().empty()) << "a null platform session was closed";
    EXPECT_EQ(GetSession(handle), nullptr);
}

TEST_F(UserAgentTest, AReusedSlotStartsWithTheDefaultAgent) {
    const int handle = Open();
    HttpSetUserAgent(handle, L"custom");
    HttpClose(handle);
    fake::ClearRecords();
    // The test means something only if the same slot is handed out again, hence the assertion on
    // the handle number.
    ASSERT_EQ(HttpInit(), handle);
    ASSERT_EQ(fake::Opens().size(), 1u);
    EXPECT_EQ(fake::Opens()[0].agent, DEFAULT_USER_AGENT);
}

}  // namespace
