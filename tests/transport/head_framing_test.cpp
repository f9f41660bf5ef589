// The framing checks the head reader builds on: Content-Length told more than once (the same
// number again is fine, differing numbers on separate lines or in one list conflict) and a
// Content-Length that is no number; an interim block's fields say nothing of the final one's
// body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "head_framing.h"

namespace {

struct FramingCase {
    const char* what;
    std::vector<std::string> lines;
    bool expected;  // conflicting, or unreadable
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

TEST(HeadFraming, TellsALengthThatIsNoNumber) {
    const FramingCase cases[] = {
        {"a number", {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n"}, false},
        {"a list of numbers, blanks around",
         {"HTTP/1.1 200 OK\r\n", "Content-Length:\t5 , 5 \r\n"},
         false},
        {"the largest number",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 9223372036854775807\r\n"},
         false},
        {"one past the largest",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 9223372036854775808\r\n"},
         true},
        {"a sign", {"HTTP/1.1 200 OK\r\n", "Content-Length: +5\r\n"}, true},
        {"a minus", {"HTTP/1.1 200 OK\r\n", "Content-Length: -5\r\n"}, true},
        {"letters", {"HTTP/1.1 200 OK\r\n", "Content-Length: 5x\r\n"}, true},
        {"empty", {"HTTP/1.1 200 OK\r\n", "Content-Length: \r\n"}, true},
        {"an empty piece of a list counts for nothing",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 5,,5\r\n"},
         false},
        {"a list of empty pieces only", {"HTTP/1.1 200 OK\r\n", "Content-Length: , ,\r\n"}, true},
        {"an interim block's bad length does not count",
         {"HTTP/1.1 100 Continue\r\n", "Content-Length: x\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
          "Content-Length: 5\r\n"},
         false},
        {"a field that starts alike", {"HTTP/1.1 200 OK\r\n", "Content-Lengths: x\r\n"}, false},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.what);
        HeadFraming framing;
        for (const std::string& line : c.lines) framing.AddLine(line);
        EXPECT_EQ(framing.unreadable(), c.expected);
    }
}

}  // namespace
