// Content-Length told more than once: the same number again is fine, differing numbers (on
// separate lines or in one list) make the head conflicting; interim blocks do not count. And
// whether the final block names a content coding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "head_framing.h"

namespace {

// Feeds response heads to HeadFraming one line at a time and asks for the verdict only after the
// last one. Both tests use the same row type and the same loop, with a new HeadFraming for each
// row so that nothing passes from one row to the next; the expected flag is compared with
// conflicting() in the first test and with coded() in the second. Many rows stop without the blank
// line that closes a head, so the verdict has to be there without it.
struct FramingCase {
    const char* what;
    std::vector<std::string> lines;
    bool expected;  // conflicting, or coded
};

TEST(HeadFraming, DifferingContentLengthsConflict) {
    // Numbers are compared by value, not by text: 5, 005 and 5 agree. The long one is 2^64 + 5, so
    // a sum that wrapped at 64 bits would give 5 and hide the conflict.
    const FramingCase cases[] = {
        {"one number", {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "\r\n"}, false},
        {"the same number on two lines, any case and spacing",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "content-length :\t5 \r\n"},
         false},
        {"the same number in a list, leading zeros aside",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 5, 005,5\r\n"},
         false},
        {"two lines, two numbers",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 7\r\n", "Content-Length: 5\r\n"},
         true},
        {"one list, two numbers", {"HTTP/1.1 200 OK\r\n", "Content-Length: 5, 7\r\n"}, true},
        {"numbers past 64 bits still compared",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 18446744073709551621\r\n",
          "Content-Length: 5\r\n"},
         true},
        {"an interim block's number does not count",
         {"HTTP/1.1 100 Continue\r\n", "Content-Length: 7\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
          "Content-Length: 5\r\n"},
         false},
        {"what is no number is left alone",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "Content-Length: five\r\n",
          "Content-Length: \r\n"},
         false},
        {"other fields that start alike",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "Content-Length-X: 7\r\n",
          "Content-Type: 7\r\n"},
         false},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.what);
        HeadFraming framing;
        for (const std::string& line : c.lines) framing.AddLine(line);
        EXPECT_EQ(framing.conflicting(), c.expected);
    }
}

TEST(HeadFraming, TellsACodedBody) {
    // Identity and an empty value name no coding. In the 103 row gzip stands in the interim block
    // only, so it must be forgotten by the time the final block has been read.
    const FramingCase cases[] = {
        {"gzip", {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n"}, true},
        {"stacked, any case", {"HTTP/1.1 200 OK\r\n", "content-encoding:gzip, gzip\r\n"}, true},
        {"identity", {"HTTP/1.1 200 OK\r\n", "Content-Encoding: Identity\r\n"}, false},
        {"empty", {"HTTP/1.1 200 OK\r\n", "Content-Encoding: \r\n"}, false},
        {"none", {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n"}, false},
        {"an interim block's coding does not count",
         {"HTTP/1.1 103 Early Hints\r\n", "Content-Encoding: gzip\r\n", "\r\n",
          "HTTP/1.1 200 OK\r\n"},
         false},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.what);
        HeadFraming framing;
        for (const std::string& line : c.lines) framing.AddLine(line);
        EXPECT_EQ(framing.coded(), c.expected);
    }
}

}  // namespace
