// The response head as libcurl hands it over line by line: the final status, and the
// Location, Set-Cookie, Content-Length and Content-Encoding values by index, with interim blocks,
// folding and odd spacing.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "response_head.h"

namespace {

struct HeadCase {
    const char* what;
    std::vector<std::string> lines;
    DWORD status;
    std::vector<std::string> locations;
    std::vector<std::string> cookies;
};

// Find takes an index among the fields of one name and returns false past the last, which ends the
// loop. Each view is copied into a string, so the list does not lean on storage held elsewhere.
std::vector<std::string> AllOf(const ResponseHead& head, std::string_view name) {
    std::vector<std::string> values;
    std::string_view value;
    for (DWORD index = 0; head.Find(name, index, value); ++index) values.emplace_back(value);
    return values;
}

TEST(ResponseHead, KeepsTheFinalStatusAndTheQueriedFieldsInOrder) {
    // White space around a value is dropped, and a space before the colon is allowed: "location:
    // /next " gives "/next". A folded line is joined with one space, so "a=1;" and "\t Path=/"
    // give "a=1; Path=/", but after an empty value no space is added and the result is "b=2". The
    // line "garbage" does not close the field before it, so " y" still extends "/x" to "/x y". A
    // 100 block is replaced by the head that follows, while the 101 block stands as the final one.
    const HeadCase cases[] = {
        {"cookies around a location, names in any case",
         {"HTTP/1.1 302 Found\r\n", "Set-Cookie: a=1\r\n", "X-Other: x\r\n",
          "location:  /next \r\n", "SET-COOKIE:b=2\r\n", "Set-Cookie : c=3\r\n", "\r\n"},
         302,
         {"/next"},
         {"a=1", "b=2", "c=3"}},
        {"an interim block gives way to the final one",
         {"HTTP/1.1 100 Continue\r\n", "Set-Cookie: early=1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
          "Set-Cookie: late=2\r\n", "\r\n"},
         200,
         {},
         {"late=2"}},
        {"folded lines continue the field before them, and only that one",
         {"HTTP/1.1 200 OK\r\n", "Set-Cookie: a=1;\r\n", "\t Path=/\r\n", "X-Other: x\r\n",
          " not=a-cookie\r\n", "Set-Cookie:\r\n", " b=2\r\n", "\r\n"},
         200,
         {},
         {"a=1; Path=/", "b=2"}},
        {"nothing after the head counts",
         {"HTTP/1.1 200 OK\r\n", "Set-Cookie: a=1\r\n", "\r\n", "Set-Cookie: trailer=1\r\n"},
         200,
         {},
         {"a=1"}},
        {"lines without a colon are passed over",
         {"HTTP/1.1 301 Moved\r\n", "garbage\r\n", "Location: /x\r\n", "garbage\r\n", " y\r\n",
          "\r\n"},
         301,
         {"/x y"},
         {}},
        {"a switch of protocols no one asked for ends the response at its head",
         {"HTTP/1.1 101 Switching Protocols\r\n", "Upgrade: other\r\n", "Location: /x\r\n", "\r\n"},
         101,
         {"/x"},
         {}},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResponseHead head;
        for (const std::string& line : c.lines) head.AddLine(line);
        EXPECT_TRUE(head.complete());
        EXPECT_EQ(head.status(), c.status);
        // Neither spelling matches all the lines above, which also hold "location" and
        // "SET-COOKIE": names are compared without regard to case.
        EXPECT_EQ(AllOf(head, "Location"), c.locations);
        EXPECT_EQ(AllOf(head, "set-cookie"), c.cookies);
        std::string_view value;
        EXPECT_FALSE(head.Find("X-Other", 0, value)) << "a field no query asks for is kept";
    }
}

}  // namespace

TEST(ResponseHead, KeepsWhatTheBodyIsCheckedAgainst) {
    ResponseHead head;
    for (const char* line :
         {"HTTP/1.1 100 Continue\r\n", "Content-Length: 1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
          "Content-Type: text/plain\r\n", "content-length:  100 \r\n", "Connection: close\r\n",
          "Content-Encoding: gzip\r\n", "CONTENT-ENCODING: br\r\n", "\r\n"}) {
        head.AddLine(line);
    }
    // The length 1 from the 100 block is gone, and only the value of the final head is left,
    // without the spaces around it.
    EXPECT_EQ(AllOf(head, "Content-Length"), std::vector<std::string>{"100"});
    // Two fields of one name stay two values in the order received, here gzip before br.
    EXPECT_EQ(AllOf(head, "Content-Encoding"), (std::vector<std::string>{"gzip", "br"}));
    std::string_view value;
    // Find also takes a HeadField in place of a name, and both ways must lead to the same value.
    EXPECT_TRUE(head.Find(HeadField::ContentLength, 0, value));
    EXPECT_EQ(value, "100");
    EXPECT_FALSE(head.Find("Content-Type", 0, value));
}
