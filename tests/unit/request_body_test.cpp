// How a request ends when reading the body fails or the body ends short of the length its head
// announced: a failed request, with what the head brought kept; and when it is no failure.
#include <optional>

#include "request/request.h"
#include "session/session.h"
#include "unit_support.h"

namespace {

using unit::LibraryTest;

// One scripted response, the caller's capacity and the outcome expected from a single GET. A
// negative result marks a failure, and then body is not compared and the length must come back as
// 0.
struct BodyRow {
    const char* name;
    fake::Response response;
    std::optional<DWORD> readError;  // the third read and every later one fail with it
    // Goes in through the length argument and includes the zero byte: 11 leaves room for 10 bytes
    // of body.
    int capacity;
    int result;
    std::string body;  // stored, for a result that is no failure
    DWORD lastError;   // the session's afterwards; 0 for none
};

// With no encoding and no length given, the response carries neither, so a row only names what
// matters to it.
fake::Response Body(std::string body, std::optional<std::wstring> contentLength = std::nullopt,
                    std::optional<std::wstring> contentEncoding = std::nullopt,
                    DWORD status = 200) {
    fake::Response response;
    response.status = status;
    response.body = std::move(body);
    // Small chunks spread a body over several reads: 12 bytes need three, so a failure from the
    // third read on strikes after 8 bytes, with 4 still missing.
    response.chunkSize = 4;
    response.contentLength = std::move(contentLength);
    response.contentEncoding = std::move(contentEncoding);
    return response;
}

fake::Response Framed(fake::Response response, std::wstring transferEncoding) {
    response.transferEncoding = std::move(transferEncoding);
    return response;
}

class BodyTest : public LibraryTest {};

TEST_F(BodyTest, AFailedOrShortBodyFailsTheRequest) {
    const std::string ten = "0123456789";
    const BodyRow rows[] = {
        {"a read fails part way", Body("abcdefghijkl"), ERROR_WINHTTP_CONNECTION_ERROR, 100,
         ERR_RECEIVE, "", ERROR_WINHTTP_CONNECTION_ERROR},
        {"a read times out", Body("abcdefghijkl"), ERROR_WINHTTP_TIMEOUT, 100, ERR_RECEIVE, "",
         ERROR_WINHTTP_TIMEOUT},
        {"a coded body cannot be decoded", Body("abcdefghijkl", L"12", L"gzip"),
         ERROR_WINHTTP_INVALID_SERVER_RESPONSE, 100, ERR_RECEIVE, "",
         ERROR_WINHTTP_INVALID_SERVER_RESPONSE},
        {"the platform ends the body short of Content-Length", Body(ten, L"100"), std::nullopt, 100,
         ERR_RECEIVE, "", ERROR_WINHTTP_CONNECTION_ERROR},
        {"short of a Content-Length beyond 32 bits", Body(ten, L"4294967306"), std::nullopt, 100,
         ERR_RECEIVE, "", ERROR_WINHTTP_CONNECTION_ERROR},
        {"one byte short of Content-Length", Body(ten, L"11"), std::nullopt, 100, ERR_RECEIVE, "",
         ERROR_WINHTTP_CONNECTION_ERROR},
        // Not failures.
        {"the whole Content-Length", Body(ten, L"10"), std::nullopt, 100, 200, ten, 0},
        {"no Content-Length", Body(ten), std::nullopt, 100, 200, ten, 0},
        {"a content coding changed the length", Body(ten, L"100", L"gzip"), std::nullopt, 100, 200,
         ten, 0},
        {"a Content-Length that is no number", Body(ten, L"1O0"), std::nullopt, 100, 200, ten, 0},
        {"a Content-Length past 64 bits", Body(ten, L"99999999999999999999"), std::nullopt, 100,
         200, ten, 0},
        // A transfer coding frames the body; the length beside it is overridden.
        {"chunked, with a larger Content-Length", Framed(Body(ten, L"100"), L"chunked"),
         std::nullopt, 100, 200, ten, 0},
        {"gzip, chunked, with a larger Content-Length", Framed(Body(ten, L"100"), L"gzip, chunked"),
         std::nullopt, 100, 200, ten, 0},
        {"a transfer coding too long to be read", Framed(Body(ten, L"100"), std::wstring(40, L'x')),
         std::nullopt, 100, 200, ten, 0},
        {"the buffer is full before the body ends", Body(ten, L"100"), std::nullopt, 8, 200,
         "0123456", 0},
        {"the body exactly fills the buffer", Body(ten, L"100"), std::nullopt, 11, 200, ten, 0},
        {"a buffer with room for the zero byte only", Body(ten, L"100"), std::nullopt, 1, 200, "",
         0},
        {"204 announces a length but has no body", Body("", L"100", std::nullopt, 204),
         std::nullopt, 100, 204, "", 0},
        {"304 announces a length but has no body", Body("", L"100", std::nullopt, 304),
         std::nullopt, 100, 304, "", 0},
        // A failure of a read the buffer did not need is not made: the buffer was full first.
        {"a read fails once the buffer is full", Body(ten), ERROR_WINHTTP_CONNECTION_ERROR, 9, 200,
         "01234567", 0},
    };
    for (const BodyRow& row : rows) {
        SCOPED_TRACE(row.name);
        fake::ClearScript();
        const int handle = Open();
        fake::SetResponse(row.response);
        if (row.readError) fake::FailStep(fake::Step::Read, *row.readError, 2);

        std::string buffer(200, '\x7f');
        int length = row.capacity;
        const int result = HttpGet(handle, unit::URL, buffer.data(), &length);
        EXPECT_EQ(result, row.result);
        if (row.result < 0) {
            // The thread tells the failure too, though its handles were closed after it.
            EXPECT_EQ(unit::LastErrorText(0), unit::MessageFor(row.lastError));
            EXPECT_EQ(length, 0);
        } else {
            EXPECT_EQ(length, static_cast<int>(row.body.size()));
            EXPECT_EQ(buffer.substr(0, row.body.size() + 1), row.body + '\0');
        }
        EXPECT_EQ(unit::LastErrorText(handle), unit::MessageFor(row.lastError));

        // The session goes on as before.
        fake::ClearScript();
        fake::SetResponse(Body("next"));
        EXPECT_EQ(unit::Get(handle).body, "next");
        HttpClose(handle);
    }
}

TEST_F(BodyTest, AFailedReadKeepsTheCookiesAndLocationOfTheHead) {
    const int handle = Open();
    HttpSetCookies(handle, L"old=1");
    // The status must lie in 300 to 399, or the Location would not be stored.
    fake::Response response = Body("abcdefghijkl", L"12", std::nullopt, 302);
    response.location = L"/moved";
    response.setCookies = {L"new=2", L"old=3"};
    fake::SetResponse(response);
    // One read of 4 bytes succeeds and the second fails, so the head has been taken and the body
    // begun when the request fails.
    fake::FailStep(fake::Step::Read, ERROR_WINHTTP_CONNECTION_ERROR, 1);
    int length = 100;
    char buffer[100];
    EXPECT_EQ(HttpGet(handle, unit::URL, buffer, &length), ERR_RECEIVE);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(unit::Location(handle), "/moved");
    // A cookie already held keeps its place and gets the new value, and a new one goes to the end;
    // hence old comes first although the response names it last.
    EXPECT_EQ(unit::Cookies(handle), "old=3; new=2");
    // The failure is still scripted. Without a length the request takes the capacity to be 4096,
    // more than this buffer has, so the scripted body must stay short.
    EXPECT_EQ(HttpGet(handle, unit::URL, buffer, nullptr), ERR_RECEIVE);
}

TEST_F(BodyTest, NothingIsCheckedWithoutABodyToRead) {
    const int handle = Open();
    // With status 200 and a GET into a buffer this response would count as cut short, so only the
    // method and the null buffer can make the requests below succeed.
    fake::SetResponse(Body("", L"100"));
    // A HEAD response announces the length of the body it does not carry.
    Session* session = GetSession(handle);
    ASSERT_NE(session, nullptr);
    char buffer[64];
    int length = sizeof(buffer);
    // Called directly because the method is an argument here.
    EXPECT_EQ(DoRequest(session, L"HEAD", unit::URL, nullptr, 0, buffer, &length, nullptr), 200);
    EXPECT_EQ(length, 0);
    // No buffer: the body is not read, so it cannot be short.
    length = sizeof(buffer);
    EXPECT_EQ(HttpGet(handle, unit::URL, nullptr, &length), 200);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(unit::LastErrorText(handle), unit::MessageFor(0));
}

TEST_F(BodyTest, TheAnnouncedLengthIsAskedForOnlyWhenTheBodyEndsBeforeTheBuffer) {
    const int handle = Open();
    // The mask drops the flags in the upper half of the info level, so a length query counts
    // whether it asks for text or a number.
    const auto lengthQueries = [] {
        int count = 0;
        for (const fake::QueryCall& query : fake::Queries()) {
            if ((query.infoLevel & 0xFFFF) == WINHTTP_QUERY_CONTENT_LENGTH) ++count;
        }
        return count;
    };
    fake::SetResponse(Body(std::string(100, 'b'), L"100"));
    // Capacity 50 is full after 49 of the 100 bytes; what follows is not wanted, so there is
    // nothing to compare.
    ASSERT_EQ(unit::Get(handle, unit::URL, 50).result, 200);
    EXPECT_EQ(lengthQueries(), 0) << "the buffer filled up";
    // Removes the recorded calls but leaves the response in place for the next request.
    fake::ClearRecords();
    // Here 199 bytes fit and the body ends at 100, so its length has to be checked against the
    // announced one.
    ASSERT_EQ(unit::Get(handle, unit::URL, 200).result, 200);
    EXPECT_EQ(lengthQueries(), 1) << "the body ended first";
}

}  // namespace
