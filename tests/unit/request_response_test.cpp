// What a request takes from the response: the status, the redirect target for 300 to 399, up to
// 32 Set-Cookie values, and the body within the caller's capacity.
#include "session/session.h"
#include "unit_support.h"

namespace {

using unit::LibraryTest;

// Without a value the status cannot be read, which a request reports as result 0.
fake::Response WithStatus(std::optional<DWORD> status) {
    fake::Response response;
    response.status = status;
    return response;
}

// Index and buffer size in units of every Set-Cookie query, in order.
using Asked = std::pair<DWORD, DWORD>;
std::vector<Asked> SetCookieQueries() {
    std::vector<Asked> asked;
    for (const fake::QueryCall& query : fake::Queries()) {
        // Compares the whole info level, so a query with added flags would not be counted.
        if (query.infoLevel != WINHTTP_QUERY_SET_COOKIE) continue;
        // Several Set-Cookie headers can be told apart only by index, so each query must pass one,
        // and no header name.
        EXPECT_TRUE(query.indexGiven);
        EXPECT_FALSE(query.nameGiven);
        // The platform counts the buffer in bytes: 8192 bytes are 4096 units of two bytes.
        asked.emplace_back(query.index, query.bufferLength / sizeof(wchar_t));
    }
    return asked;
}

// The indexes queried, each with the fixed buffer of 4096 units.
std::vector<DWORD> SetCookieIndexes() {
    std::vector<DWORD> indexes;
    // Suits only tests whose values are short. A value that needs a second, larger query would
    // fail the size check and list its index twice.
    for (const auto& [index, units] : SetCookieQueries()) {
        EXPECT_EQ(units, 4096u) << "query at index " << index;
        indexes.push_back(index);
    }
    return indexes;
}

// Both ends are included: Range(0, 31) holds 32 indexes.
std::vector<DWORD> Range(DWORD first, DWORD last) {
    std::vector<DWORD> values;
    for (DWORD i = first; i <= last; ++i) values.push_back(i);
    return values;
}

// The two ways a platform may leave the index of a query whose buffer was too small: as it was
// (WinHTTP under Wine), or moved on (WinHTTP on Windows may).
constexpr bool SHORT_BUFFER_MOVES_INDEX[] = {false, true};

// A request, on an emptied cookie list and with no records yet, whose response holds values
// (those named unreadable cannot be read); moves: the platform moves the index on a query
// whose buffer is too small. Returns the request's result.
int GetSetCookies(int handle, const std::vector<std::wstring>& values, bool moves,
                  std::vector<fake::Response::Unreadable> unreadable = {}) {
    HttpClearCookies(handle);
    fake::ClearRecords();
    fake::Response response;
    response.setCookies = values;
    response.unreadable = std::move(unreadable);
    response.shortBufferMovesIndex = moves;
    fake::SetResponse(response);
    return unit::Get(handle).result;
}

class ResponseTest : public LibraryTest {};

TEST_F(ResponseTest, StoresTheLocationOnlyFor300To399) {
    // 299 and 400 lie just outside the range, 300 and 399 are its ends. A redirect without a
    // Location ends with an empty target, not with the previous one.
    const struct {
        std::optional<DWORD> status;
        std::optional<std::wstring> location;
        std::string stored;
    } rows[] = {
        {299, L"/a", ""},
        {300, L"/b", "/b"},
        {302, L"https://other.example/c?d=1", "https://other.example/c?d=1"},
        {399, L"/e", "/e"},
        {400, L"/f", ""},
        {200, L"/g", ""},
        {301, std::nullopt, ""},
        {std::nullopt, L"/h", ""},  // unreadable status
    };
    const int handle = Open();
    for (const auto& row : rows) {
        SCOPED_TRACE("status " + (row.status ? std::to_string(*row.status) : "unreadable"));
        // Each row starts with a target already stored, so an empty result shows that the request
        // cleared it and not that there was none.
        fake::Response before = WithStatus(302);
        before.location = L"/stale";
        fake::QueueResponse(before);
        ASSERT_EQ(unit::Get(handle).result, 302);
        ASSERT_EQ(unit::Location(handle), "/stale");
        // Removes the Location query of the request just made, which would spoil the count below.
        fake::ClearRecords();

        fake::Response response = WithStatus(row.status);
        response.location = row.location;
        fake::QueueResponse(response);
        EXPECT_EQ(unit::Get(handle).result, row.status ? static_cast<int>(*row.status) : 0);
        EXPECT_EQ(unit::Location(handle), row.stored);

        int locationQueries = 0;
        for (const fake::QueryCall& query : fake::Queries()) {
            if (query.infoLevel != WINHTTP_QUERY_LOCATION) continue;
            ++locationQueries;
            EXPECT_EQ(query.bufferLength, 2048 * sizeof(wchar_t));  // 2048 units
            EXPECT_FALSE(query.indexGiven);
        }
        // The status alone decides whether the header is asked for: the 301 without a Location
        // still makes one query, while the 200 with one makes none.
        const bool redirect = row.status && *row.status >= 300 && *row.status <= 399;
        EXPECT_EQ(locationQueries, redirect ? 1 : 0);
    }
}

TEST_F(ResponseTest, ALocationIsStoredWholeAtAnyLength) {
    // A value needs one unit more for its zero: 2047 characters just fit 2048 units, while 2048
    // characters need 2049 and so a second query.
    const struct {
        std::size_t size;
        std::vector<DWORD> units;  // buffer of each Location query
    } rows[] = {
        {2047, {2048}},
        {2048, {2048, 2049}},  // too long for the fixed buffer: asked again with the size needed
        {5000, {2048, 5001}},
        {65000, {2048, 65001}},
    };
    const int handle = Open();
    for (const auto& row : rows) {
        SCOPED_TRACE("location of " + std::to_string(row.size) + " characters");
        fake::ClearRecords();
        fake::Response response = WithStatus(301);
        // The slash counts towards the size.
        response.location = L"/" + std::wstring(row.size - 1, L'x');
        fake::SetResponse(response);
        EXPECT_EQ(unit::Get(handle).result, 301);
        const std::string location = unit::Location(handle);
        // Compared as a truth value so that a failure prints the size and not up to 65000
        // characters.
        EXPECT_TRUE(location == "/" + std::string(row.size - 1, 'x'))
            << "stored " << location.size() << " characters";
        std::vector<DWORD> units;
        for (const fake::QueryCall& query : fake::Queries()) {
            if (query.infoLevel == WINHTTP_QUERY_LOCATION) {
                units.push_back(query.bufferLength / sizeof(wchar_t));
            }
        }
        EXPECT_EQ(units, row.units);
    }
}

// A CR that no LF follows becomes a space before the target is stored: no host is handed a CR
// that could end a line where it reuses the text.
TEST_F(ResponseTest, ABareCrInTheLocationIsStoredAsASpace) {
    // Each CR is judged by the character after it. In the third row all three become spaces, the
    // doubled one giving two, so the length does not change. A CR at the very end has no LF after
    // it and is replaced; the CR LF pair in the last row stays as it is.
    const struct {
        std::wstring location;
        std::string stored;
    } rows[] = {
        {L"/cr\rSet-Cookie: crinj=1", "/cr Set-Cookie: crinj=1"},
        {L"/a\r", "/a "},
        {L"\r/a\r\rb", " /a  b"},
        {L"/a\r\n b", "/a\r\n b"},
    };
    const int handle = Open();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        fake::Response response = WithStatus(302);
        response.location = row.location;
        fake::SetResponse(response);
        ASSERT_EQ(unit::Get(handle).result, 302);
        EXPECT_EQ(unit::Location(handle), row.stored);
    }
}

TEST_F(ResponseTest, ALocationThatCannotBeReadLeavesTheTargetEmpty) {
    const int handle = Open();
    // The first error asks for a larger buffer, which then does not help either; the second is
    // final at once. Both must end the same way.
    for (DWORD error : {ERROR_INSUFFICIENT_BUFFER, ERROR_NOT_ENOUGH_MEMORY}) {
        SCOPED_TRACE("query fails with " + std::to_string(error));
        fake::Response before = WithStatus(302);
        before.location = L"/stale";
        fake::QueueResponse(before);
        ASSERT_EQ(unit::Get(handle).result, 302);
        fake::Response response = WithStatus(302);
        // 3001 characters are more than the fixed 2048 units hold, so the value could not be had
        // from the first query in any case.
        response.location = L"/" + std::wstring(3000, L'x');
        // Names the header, the index and the error its query ends with.
        response.unreadable = {{WINHTTP_QUERY_LOCATION, 0, error}};
        response.body = "moved";
        fake::QueueResponse(response);
        const unit::Reply reply = unit::Get(handle);
        EXPECT_EQ(reply.result, 302);
        // Losing the target does not fail the request: status and body arrive as usual.
        EXPECT_EQ(reply.body, "moved");
        // Empty and not "/stale": following the target of an earlier response would be worse than
        // having none.
        EXPECT_EQ(unit::Location(handle), "");
    }
}

TEST_F(ResponseTest, ErrorStatusesAreNormalResults) {
    const int handle = Open();
    // The status is handed on unchanged, even 100 and 999; failures of the request itself are told
    // apart by their negative codes.
    for (DWORD status : {404u, 500u, 100u, 999u}) {
        SCOPED_TRACE("status " + std::to_string(status));
        // Leaves only the cookie of this status to compare.
        HttpClearCookies(handle);
        fake::Response response = WithStatus(status);
        response.setCookies = {L"s=" + std::to_wstring(status)};
        response.body = "error page";
        fake::SetResponse(response);
        const unit::Reply reply = unit::Get(handle);
        EXPECT_EQ(reply.result, static_cast<int>(status));
        EXPECT_EQ(reply.body, "error page");
        EXPECT_EQ(unit::Cookies(handle), "s=" + std::to_string(status));
    }
}

TEST_F(ResponseTest, AnUnreadableStatusGivesZeroAndTheRestOfTheResponseIsTaken) {
    const int handle = Open();
    fake::Response response = WithStatus(std::nullopt);
    response.setCookies = {L"a=1"};
    response.body = "still read";
    fake::SetResponse(response);
    const unit::Reply reply = unit::Get(handle);
    // 0 is neither a status nor one of the negative failure codes, so a caller can tell this case
    // from both.
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.body, "still read");
    EXPECT_EQ(reply.length, 10);
    EXPECT_EQ(unit::Cookies(handle), "a=1");
    const auto queries = fake::Queries();
    // Guards the element access below.
    ASSERT_FALSE(queries.empty());
    EXPECT_EQ(queries[0].infoLevel, 0x20000013u);
    // The status is the first thing asked for, as a number: four bytes are the size of a DWORD and
    // too few for three digits of wide text.
    EXPECT_EQ(queries[0].bufferLength, 4u);
    EXPECT_FALSE(queries[0].indexGiven);
}

TEST_F(ResponseTest, FortySetCookieValuesMergeTheFirstThirtyTwoInOrder) {
    const int handle = Open();
    fake::Response response;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        // The attribute after the semicolon must not reach the stored cookie.
        response.setCookies.push_back(L"c" + std::to_wstring(i) + L"=v" + std::to_wstring(i) +
                                      L"; Path=/");
        // Builds "c0=v0; c1=v1" and so on up to c31; values 32 to 39 are sent but not expected.
        if (i < 32)
            expected += (i > 0 ? "; c" : "c") + std::to_string(i) + "=v" + std::to_string(i);
    }
    fake::SetResponse(response);
    ASSERT_EQ(unit::Get(handle).result, 200);
    EXPECT_EQ(unit::Cookies(handle), expected);
    // Index 32 must not even be asked for, although the response has a value there.
    EXPECT_EQ(SetCookieIndexes(), Range(0, 31));
}

TEST_F(ResponseTest, SetCookieQueriesStopAtTheFirstMissingIndex) {
    // The end is found by asking for an index that is missing, so n values take n + 1 queries.
    // With 32 values the limit ends the loop first and no such query is made.
    const struct {
        std::size_t values;
        std::vector<DWORD> queried;
    } rows[] = {
        {0, {0}},
        {1, {0, 1}},
        {3, {0, 1, 2, 3}},
        {32, Range(0, 31)},
    };
    const int handle = Open();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.values) + " values");
        HttpClearCookies(handle);
        // Without this the indexes of the earlier rows would be listed as well.
        fake::ClearRecords();
        fake::Response response;
        for (std::size_t i = 0; i < row.values; ++i) {
            response.setCookies.push_back(L"n" + std::to_wstring(i) + L"=1");
        }
        fake::SetResponse(response);
        ASSERT_EQ(unit::Get(handle).result, 200);
        EXPECT_EQ(SetCookieIndexes(), row.queried);
    }
}

TEST_F(ResponseTest, LongSetCookieValuesAreReadWholeAtAnyIndex) {
    const std::wstring fits = L"a=" + std::wstring(4093, L'x');     // 4095 characters
    const std::wstring tooLong = L"a=" + std::wstring(4094, L'x');  // 4096 characters
    const std::wstring token = L"t=" + std::wstring(4096, L'k') +   // a large real cookie
                               L"; Path=/; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Secure; "
                               L"HttpOnly; SameSite=Lax";
    const std::wstring huge = L"h=" + std::wstring(60000, L'h');
    const auto units = [](const std::wstring& value) {
        return static_cast<DWORD>(value.size() + 1);
    };
    const struct {
        const char* name;
        std::vector<std::wstring> values;
        std::string cookies;
        std::vector<Asked> queried;  // index and buffer units of each query
    } rows[] = {
        {"4095 characters at index 0",
         {fits, L"b=2"},
         "a=" + std::string(4093, 'x') + "; b=2",
         {{0, 4096}, {1, 4096}, {2, 4096}}},
        {"4096 characters at index 0",
         {tooLong, L"b=2", L"c=3"},
         "a=" + std::string(4094, 'x') + "; b=2; c=3",
         {{0, 4096}, {0, units(tooLong)}, {1, 4096}, {2, 4096}, {3, 4096}}},
        {"a 4 KB token with its attributes between two short values",
         {L"a=1", token, L"c=3"},
         "a=1; t=" + std::string(4096, 'k') + "; c=3",
         {{0, 4096}, {1, 4096}, {1, units(token)}, {2, 4096}, {3, 4096}}},
        {"60 000 characters, last",
         {L"a=1", huge},
         "a=1; h=" + std::string(60000, 'h'),
         {{0, 4096}, {1, 4096}, {1, units(huge)}, {2, 4096}}},
    };
    const int handle = Open();
    for (const bool moves : SHORT_BUFFER_MOVES_INDEX) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (moves ? ", index moved" : ", index kept"));
            ASSERT_EQ(GetSetCookies(handle, row.values, moves), 200);
            const std::string cookies = unit::Cookies(handle);
            EXPECT_TRUE(cookies == row.cookies)
                << "got " << cookies.size() << " characters: " << cookies.substr(0, 40) << "...";
            // The second query of a long value asks for the same occurrence as the first.
            EXPECT_EQ(SetCookieQueries(), row.queried);
        }
    }
}

TEST_F(ResponseTest, ASetCookieValueThatCannotBeReadIsSkipped) {
    const std::wstring long_ = L"b=" + std::wstring(4998, L'x');  // 5000 characters
    const struct {
        const char* name;
        std::vector<std::wstring> values;
        fake::Response::Unreadable unreadable;
        std::string cookies;
        std::vector<Asked> queried;
    } rows[] = {
        // The platform asks for more room, then cannot fill it either: asked again once only.
        {"too small even at the size reported, at index 1",
         {L"a=1", long_, L"c=3"},
         {WINHTTP_QUERY_SET_COOKIE, 1, ERROR_INSUFFICIENT_BUFFER},
         "a=1; c=3",
         {{0, 4096}, {1, 4096}, {1, 5001}, {2, 4096}, {3, 4096}}},
        {"too small even at the size reported, at index 0",
         {long_, L"a=1", L"c=3"},
         {WINHTTP_QUERY_SET_COOKIE, 0, ERROR_INSUFFICIENT_BUFFER},
         "a=1; c=3",
         {{0, 4096}, {0, 5001}, {1, 4096}, {2, 4096}, {3, 4096}}},
        {"out of memory in the platform, at index 1",
         {L"a=1", L"b=2", L"c=3"},
         {WINHTTP_QUERY_SET_COOKIE, 1, ERROR_NOT_ENOUGH_MEMORY},
         "a=1; c=3",
         {{0, 4096}, {1, 4096}, {2, 4096}, {3, 4096}}},
    };
    const int handle = Open();
    for (const bool moves : SHORT_BUFFER_MOVES_INDEX) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (moves ? ", index moved" : ", index kept"));
            ASSERT_EQ(GetSetCookies(handle, row.values, moves, {row.unreadable}), 200);
            EXPECT_EQ(unit::Cookies(handle), row.cookies);
            EXPECT_EQ(SetCookieQueries(), row.queried);
        }
    }
}

TEST_F(ResponseTest, TheBodyFillsAtMostCapacityMinusOneBytesAndAZeroByte) {
    const std::string ten = "0123456789";
    const std::string long_(5000, 'b');
    // A length that is null, 0 or negative stands for a capacity of 4096, of which 4095 bytes are
    // body. Length 1 has room for the zero byte alone.
    const struct {
        const char* name;
        bool lengthGiven;
        int capacityIn;
        std::string body;
        std::size_t stored;
    } rows[] = {
        {"null length", false, 0, long_, 4095}, {"length 0", true, 0, long_, 4095},
        {"negative length", true, -7, ten, 10}, {"length 1", true, 1, ten, 0},
        {"exact fit", true, 11, ten, 10},       {"one short", true, 10, ten, 9},
        {"room to spare", true, 100, ten, 10},  {"empty body", true, 100, "", 0},
    };
    const int handle = Open();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake::ClearRecords();
        fake::Response response;
        response.body = row.body;
        fake::SetResponse(response);
        // Must be larger than the default capacity of 4096, since two rows fill that completely.
        // The filler shows how far the request wrote.
        std::string buffer(6000, '\x7f');
        int length = row.capacityIn;
        const int result =
            HttpGet(handle, unit::URL, buffer.data(), row.lengthGiven ? &length : nullptr);
        EXPECT_EQ(result, 200);
        if (row.lengthGiven) {
            // The length returned leaves out the zero byte: capacity 10 gives 9.
            EXPECT_EQ(length, static_cast<int>(row.stored));
        }
        EXPECT_EQ(buffer.substr(0, row.stored), row.body.substr(0, row.stored));
        EXPECT_EQ(buffer[row.stored], '\0');
        // The byte after the zero must still be the filler, which would catch a write one past the
        // capacity.
        EXPECT_EQ(buffer[row.stored + 1], '\x7f') << "written past the zero byte";
        const auto reads = fake::Reads();
        ASSERT_FALSE(reads.empty()) << "the first read is made in any case";
        // The capacity the request should have worked with, default included.
        const int capacity = row.lengthGiven && row.capacityIn >= 1 ? row.capacityIn : 4096;
        // One byte is held back for the zero, so with capacity 1 the first read asks for 0 bytes.
        EXPECT_EQ(reads[0].wanted, static_cast<DWORD>(capacity - 1));
    }
}

TEST_F(ResponseTest, ABodyInChunksIsReadToTheEndOrToTheCapacity) {
    const int handle = Open();
    fake::Response response;
    response.body = "abcdefghij";
    response.chunkSize = 3;
    fake::SetResponse(response);

    unit::Reply reply = unit::Get(handle, unit::URL, 100);
    EXPECT_EQ(reply.body, "abcdefghij");
    std::vector<DWORD> wanted;
    for (const fake::ReadCall& read : fake::Reads()) wanted.push_back(read.wanted);
    // Each read asks for all the room left: 99, then 3 less after each full chunk. The fourth read
    // brings the last byte, and the fifth, asking for 89, finds the end of the body.
    EXPECT_EQ(wanted, (std::vector<DWORD>{99, 96, 93, 90, 89}));

    fake::ClearRecords();
    reply = unit::Get(handle, unit::URL, 8);
    EXPECT_EQ(reply.body, "abcdefg");
    wanted.clear();
    for (const fake::ReadCall& read : fake::Reads()) wanted.push_back(read.wanted);
    // Room for 7 bytes is used up by 3, 3 and 1. No fourth read follows, as the full buffer
    // already ends the loop.
    EXPECT_EQ(wanted, (std::vector<DWORD>{7, 4, 1})) << "reads past the capacity";
}

TEST_F(ResponseTest, AReadFailingPartWayFailsTheRequest) {
    const int handle = Open();
    fake::Response response;
    response.body = "abcdefghijkl";
    response.chunkSize = 4;
    response.setCookies = {L"a=1"};
    fake::SetResponse(response);
    // Two reads bring 8 of the 12 bytes before the third fails.
    fake::FailStep(fake::Step::Read, ERROR_WINHTTP_CONNECTION_ERROR, 2);
    std::string buffer(100, '\x7f');
    int length = 100;
    EXPECT_EQ(HttpGet(handle, unit::URL, buffer.data(), &length), ERR_RECEIVE);
    // The 8 bytes already received are not reported: a caller gets a whole body or none.
    EXPECT_EQ(length, 0);
    // The cookies were taken from the head before the first read, and the failure does not undo
    // that.
    EXPECT_EQ(unit::Cookies(handle), "a=1");
    EXPECT_EQ(unit::LastErrorText(handle), unit::MessageFor(ERROR_WINHTTP_CONNECTION_ERROR));
}

TEST_F(ResponseTest, ANullBufferSkipsTheBodyButNotTheRest) {
    const int handle = Open();
    fake::Response response = WithStatus(303);
    response.location = L"/next";
    response.setCookies = {L"a=1"};
    response.body = "unread";
    fake::SetResponse(response);
    int length = 100;
    EXPECT_EQ(HttpGet(handle, unit::URL, nullptr, &length), 303);
    // The 100 passed in must be overwritten, or a caller would take it for the length of a body.
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(fake::Reads().empty());
    EXPECT_EQ(unit::Location(handle), "/next");
    EXPECT_EQ(unit::Cookies(handle), "a=1");
    // Buffer and length may both be null, and the status still comes back.
    EXPECT_EQ(HttpGet(handle, unit::URL, nullptr, nullptr), 303);
}

}  // namespace
