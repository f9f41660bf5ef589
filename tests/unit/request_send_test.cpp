// What a request hands the platform before the response: the URL split, the connection and
// request handles, the options in order, the header lines in order and the send arguments.
#include <cstring>
#include <iterator>

#include "request/request.h"
#include "session/session.h"
#include "texts.h"
#include "unit_support.h"

namespace {

using unit::LibraryTest;

const std::vector<std::wstring> kFixedLines = {
    L"Accept: */*\r\n",
    L"",  // Origin
    L"",  // Referer
    L"Upgrade-Insecure-Requests: 1\r\n",
    L"X-Requested-With: XMLHttpRequest\r\n",
    L"Accept-Language: ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7\r\n",
    L"Cache-Control: no-cache\r\n",
    L"Sec-Fetch-Site: same-origin\r\n",
    L"Sec-Fetch-Mode: navigate\r\n",
    L"Sec-Fetch-Dest: document\r\n",
};

std::vector<std::wstring> FixedLines(const std::wstring& origin) {
    std::vector<std::wstring> lines = kFixedLines;
    lines[1] = L"Origin: " + origin + L"\r\n";
    lines[2] = L"Referer: " + origin + L"/\r\n";
    return lines;
}

class RequestSendTest : public LibraryTest {};

TEST_F(RequestSendTest, SplitsTheUrlAndBuildsOriginAndRefererFromSchemeHostAndPort) {
    const struct {
        std::wstring url;
        std::wstring split;  // the URL handed to the platform's split
        std::wstring host;
        INTERNET_PORT port;
        std::wstring target;
        bool secure;
        std::wstring origin;
    } rows[] = {
        {L"https://example.com", L"https://example.com/", L"example.com", 443, L"/", true,
         L"https://example.com"},
        {L"http://example.com", L"http://example.com/", L"example.com", 80, L"/", false,
         L"http://example.com"},
        {L"http://example.com:8080/a/b?q=1&r=2#frag", L"http://example.com:8080/a/b?q=1&r=2",
         L"example.com", 8080, L"/a/b?q=1&r=2", false, L"http://example.com:8080"},
        {L"HTTPS://Example.COM:8443/x/?", L"HTTPS://example.com:8443/x/?", L"example.com", 8443,
         L"/x/?", true, L"https://example.com:8443"},
        {L"https://example.com:443/p", L"https://example.com:443/p", L"example.com", 443, L"/p",
         true, L"https://example.com"},
        {L"http://127.0.0.1:80", L"http://127.0.0.1:80/", L"127.0.0.1", 80, L"/", false,
         L"http://127.0.0.1"},
    };
    const int handle = Open();
    const HINTERNET platform = GetSession(handle)->hSession;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.url.begin(), row.url.end()));
        fake::ClearRecords();
        ASSERT_EQ(unit::Get(handle, row.url.c_str()).result, 200);

        const auto cracks = fake::Cracks();
        ASSERT_EQ(cracks.size(), 1u);
        EXPECT_EQ(cracks[0].url, row.split);
        EXPECT_EQ(cracks[0].urlLength, 0u);
        EXPECT_EQ(cracks[0].flags, 0u);
        EXPECT_EQ(cracks[0].structSize, sizeof(URL_COMPONENTS));
        EXPECT_TRUE(cracks[0].hostWanted);
        EXPECT_EQ(cracks[0].hostCapacity, 256u);
        EXPECT_TRUE(cracks[0].pathWanted);
        EXPECT_EQ(cracks[0].pathCapacity, 2048u);
        EXPECT_FALSE(cracks[0].otherPartsWanted);

        const auto connects = fake::Connects();
        ASSERT_EQ(connects.size(), 1u);
        EXPECT_EQ(connects[0].session, platform);
        EXPECT_EQ(connects[0].host, row.host);
        EXPECT_EQ(connects[0].port, row.port);
        EXPECT_EQ(connects[0].reserved, 0u);

        const auto requests = fake::OpenRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].connection, connects[0].result);
        EXPECT_EQ(requests[0].verb, L"GET");
        EXPECT_EQ(requests[0].target, row.target);
        EXPECT_FALSE(requests[0].versionGiven);
        EXPECT_FALSE(requests[0].referrerGiven);
        EXPECT_FALSE(requests[0].acceptTypesGiven);
        EXPECT_EQ(requests[0].flags, row.secure ? 0x00800000u : 0u);

        EXPECT_EQ(unit::HeaderLines(), FixedLines(row.origin));
        for (const fake::HeaderCall& call : fake::Headers()) {
            EXPECT_EQ(call.request, requests[0].result);
            EXPECT_EQ(call.length, static_cast<DWORD>(-1));
            EXPECT_EQ(call.modifiers, 0x20000000u);
        }
        EXPECT_EQ(unit::ClosedKinds(), (std::vector<std::string>{"request", "connection"}));
    }
}

TEST_F(RequestSendTest, AnySchemeNumberButHttpsIsPlainHttp) {
    fake::ScriptCrack(fake::CrackResult{3, L"example.com", 0, L""});
    const int handle = Open();
    ASSERT_EQ(unit::Get(handle, L"other://example.com").result, 200);
    EXPECT_EQ(fake::Connects()[0].port, 80);
    EXPECT_EQ(fake::OpenRequests()[0].flags, 0u);
    EXPECT_EQ(fake::OpenRequests()[0].target, L"/");
    EXPECT_EQ(unit::HeaderLines()[1], L"Origin: http://example.com\r\n");
}

// Redirects off, the connect, send and receive bounds, decompression; then the name lookup
// bound (the connect bound: WinHTTP sets none of its own) and the platform's cookies off.
TEST_F(RequestSendTest, SetsTheRequestOptionsInOrderThenTheLookupBoundThenCookiesOff) {
    const int handle = Open();
    fake::ClearRecords();
    ASSERT_EQ(unit::Get(handle).result, 200);
    ASSERT_EQ(unit::Get(handle).result, 200);  // every request, not only the first

    const auto options = fake::Options();
    const auto requests = fake::OpenRequests();
    const DWORD expected[][2] = {{88, 0},  {3, 30000}, {5, 30000}, {6, 30000},
                                 {118, 3}, {2, 30000}, {63, 1}};
    const std::size_t perRequest = std::size(expected);
    ASSERT_EQ(options.size(), 2 * perRequest);
    for (std::size_t i = 0; i < options.size(); ++i) {
        SCOPED_TRACE("option call " + std::to_string(i));
        EXPECT_EQ(options[i].handle, requests[i / perRequest].result);
        EXPECT_EQ(options[i].option, expected[i % perRequest][0]);
        EXPECT_EQ(options[i].value, expected[i % perRequest][1]);
        EXPECT_EQ(options[i].length, 4u);
    }
}

TEST_F(RequestSendTest, RefusedOptionsAndHeaderLinesDoNotStopTheRequest) {
    const int handle = Open();
    fake::ClearRecords();
    fake::FailStep(fake::Step::SetOption, ERROR_WINHTTP_INVALID_OPTION);
    fake::FailStep(fake::Step::AddHeader, ERROR_INVALID_PARAMETER);
    fake::Response response;
    response.body = "body";
    fake::SetResponse(response);
    const unit::Reply reply = unit::Get(handle);
    EXPECT_EQ(reply.result, 200);
    EXPECT_EQ(reply.body, "body");
    EXPECT_EQ(fake::Options().size(), 7u);
    EXPECT_EQ(fake::Headers().size(), 10u);
}

TEST_F(RequestSendTest, PostAddsItsContentTypeAfterTheFixedLinesAndTheCookieLineLast) {
    const int handle = Open();
    HttpSetCookies(handle, L"a=1; b=x y");
    fake::ClearRecords();
    char buffer[16];
    int length = sizeof(buffer);
    ASSERT_EQ(HttpPost(handle, L"http://example.com:81/form", "k=v", 3, buffer, &length), 200);

    std::vector<std::wstring> lines = FixedLines(L"http://example.com:81");
    lines.push_back(L"Content-Type: application/x-www-form-urlencoded\r\n");
    lines.push_back(L"Cookie: a=1; b=x y\r\n");
    EXPECT_EQ(unit::HeaderLines(), lines);
    EXPECT_EQ(fake::OpenRequests()[0].verb, L"POST");
}

TEST_F(RequestSendTest, NoCookieLineForAnEmptyListAndNoLineForEmptyExtraHeaders) {
    const int handle = Open();
    HttpSetCookies(handle, L"only; pieces; without=");  // one pair: "without" with empty value
    ASSERT_EQ(unit::Get(handle).result, 200);
    EXPECT_EQ(unit::HeaderLines().back(), L"Cookie: without=\r\n");

    HttpClearCookies(handle);
    fake::ClearRecords();
    ASSERT_EQ(unit::Get(handle).result, 200);
    EXPECT_EQ(unit::HeaderLines(), FixedLines(L"https://example.com"));

    fake::ClearRecords();
    int length = 0;
    ASSERT_EQ(DoRequest(GetSession(handle), L"GET", unit::URL, nullptr, 0, nullptr, &length, L""),
              200);
    EXPECT_EQ(unit::HeaderLines(), FixedLines(L"https://example.com"));
}

TEST_F(RequestSendTest, SendsTheBodyOnlyForALengthOfOneOrMore) {
    static const char kBody[] = "x=1&y=2\0z";
    const struct {
        const char* name;
        const char* body;
        int bodyLength;
        std::string sent;  // empty: no body pointer and both lengths 0
    } rows[] = {
        {"whole body", kBody, 7, "x=1&y=2"},
        {"first bytes", kBody, 3, "x=1"},
        {"a zero byte inside", kBody, 9, std::string("x=1&y=2\0z", 9)},
        {"length 0", kBody, 0, ""},
        {"negative length", kBody, -5, ""},
        {"null body, length 0", nullptr, 0, ""},
        {"null body, negative length", nullptr, -1, ""},
    };
    const int handle = Open();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake::ClearRecords();
        char buffer[8];
        int length = sizeof(buffer);
        ASSERT_EQ(HttpPost(handle, unit::URL, row.body, row.bodyLength, buffer, &length), 200);
        const auto sends = fake::Sends();
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].request, fake::OpenRequests()[0].result);
        EXPECT_FALSE(sends[0].headersGiven);
        EXPECT_EQ(sends[0].headersLength, 0u);
        EXPECT_EQ(sends[0].context, 0u);
        const DWORD expectedLength = static_cast<DWORD>(row.sent.size());
        EXPECT_EQ(sends[0].optional, row.sent.empty() ? nullptr : row.body);
        EXPECT_EQ(sends[0].optionalLength, expectedLength);
        EXPECT_EQ(sends[0].totalLength, expectedLength);
        EXPECT_EQ(sends[0].body, row.sent);
    }
}

TEST_F(RequestSendTest, GetSendsNoBody) {
    const int handle = Open();
    ASSERT_EQ(unit::Get(handle).result, 200);
    const auto sends = fake::Sends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].optional, nullptr);
    EXPECT_EQ(sends[0].optionalLength, 0u);
    EXPECT_EQ(sends[0].totalLength, 0u);
}

// The Cookie line of each request follows the list as answers, imports and clears change it,
// also when an answer sets a cookie to the value it holds or changes nothing at all.
TEST_F(RequestSendTest, EachRequestSendsTheListAsItStandsAfterTheAnswerBefore) {
    const int handle = Open();
    HttpSetCookies(handle, L"a=1; b=2");
    const struct {
        std::vector<std::wstring> setCookies;  // of the answer to this request
        std::wstring line;                     // this request's Cookie line, empty for none
    } rows[] = {
        {{L"A=1"}, L"Cookie: a=1; b=2\r\n"},
        {{L"b=3; Path=/", L"c=4"}, L"Cookie: a=1; b=2\r\n"},
        {{}, L"Cookie: a=1; b=3; c=4\r\n"},
        {{L"C=4"}, L"Cookie: a=1; b=3; c=4\r\n"},
        {{L"a=x\ny"}, L"Cookie: a=1; b=3; c=4\r\n"},
        {{}, L"Cookie: b=3; c=4\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(vhtest::Narrow(row.line));
        fake::Response response;
        response.setCookies = row.setCookies;
        fake::QueueResponse(response);
        fake::ClearRecords();
        ASSERT_EQ(unit::Get(handle).result, 200);
        EXPECT_EQ(unit::HeaderLines().back(), row.line);
    }
    HttpSetCookies(handle, L"z=9");
    fake::ClearRecords();
    ASSERT_EQ(unit::Get(handle).result, 200);
    EXPECT_EQ(unit::HeaderLines().back(), L"Cookie: z=9\r\n");
    HttpClearCookies(handle);
    fake::ClearRecords();
    ASSERT_EQ(unit::Get(handle).result, 200);
    EXPECT_EQ(unit::HeaderLines(), FixedLines(L"https://example.com"));
}

}  // namespace
