// The head reader as a table of heads, each given line by line as libcurl hands them over.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "head_reader.h"

namespace {

// Runs whole response heads through HeadReader and checks what AddLine gives for each line and
// what the accessors hold afterwards. A row's lines go in order into a cleared reader: every line
// but the last must give More, and the last gives Complete or Refused. The single tests after the
// table cover what a row cannot show: the limits on cookies and head size, lines that come after
// the end, and a reader used again. Each of them calls Clear before the first line, and the last
// one also between two responses.
struct Row {
    const char* name;
    std::vector<std::string> lines;
    HeadReader::LineResult last;  // what the last line gives
    // Compared for refused heads too. It stays 0 when the code is not three digits (2x0, 1000),
    // while 020 is read as 20 and then refused.
    std::uint32_t status;
    // The first Location of the final block wins: of /next?x=1 and /second the row expects the
    // former, with the blanks around it gone.
    std::string location;
    std::vector<std::string> cookies;
    // The values of all Content-Encoding lines in order, joined by a comma without a blank: gzip
    // and deflate on two lines give gzip,deflate.
    std::string codings;
};

using R = HeadReader::LineResult;

// In the refused rows location, cookies and codings are left empty because the test does not look
// at them. A fold is joined to its value by one blank (/a and /b give "/a /b"), but an empty value
// takes the fold alone (d=4). The length limit is 2^63 - 1: 9223372036854775807 passes and one
// more is refused.
std::vector<Row> Rows() {
    return {
        {"plain",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "\r\n"},
         R::Complete,
         200,
         "",
         {},
         ""},
        {"redirect with cookies in order",
         {"HTTP/1.1 302 Found\r\n", "Set-Cookie: b=2\r\n", "location:  /next?x=1 \r\n",
          "SET-COOKIE: a=1; Path=/\r\n", "Location: /second\r\n", "\r\n"},
         R::Complete,
         302,
         "/next?x=1",
         {"b=2", "a=1; Path=/"},
         ""},
        {"interim blocks passed over",
         {"HTTP/1.1 100 Continue\r\n", "Set-Cookie: early=1\r\n", "\r\n",
          "HTTP/1.1 102 Processing\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Set-Cookie: late=1\r\n",
          "\r\n"},
         R::Complete,
         200,
         "",
         {"late=1"},
         ""},
        {"an unasked 101 ends the head",
         {"HTTP/1.1 101 Switching Protocols\r\n", "\r\n"},
         R::Complete,
         101,
         "",
         {},
         ""},
        {"a line starting with CR ends the head",
         {"HTTP/1.1 200 OK\r\n", "\r\r\n"},
         R::Complete,
         200,
         "",
         {},
         ""},
        {"folded values continue their field",
         {"HTTP/1.1 301 Moved\r\n", "Location: /a\r\n", " /b\r\n", "Set-Cookie: c=1;\r\n",
          "\tPath=/\r\n", "X-Other: 1\r\n", " ignored\r\n", "\r\n"},
         R::Complete,
         301,
         "/a /b",
         {"c=1; Path=/"},
         ""},
        {"codings over two lines",
         {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "Content-Encoding: deflate\r\n",
          "\r\n"},
         R::Complete,
         200,
         "",
         {},
         "gzip,deflate"},
        {"equal lengths, as a list and on lines",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 5, 5\r\n", "Content-Length: 005\r\n", "\r\n"},
         R::Complete,
         200,
         "",
         {},
         ""},
        {"differing lengths",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "Content-Length: 7\r\n"},
         R::Refused,
         200,
         "",
         {},
         ""},
        {"negative length",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: -5\r\n"},
         R::Refused,
         200,
         "",
         {},
         ""},
        {"signed length",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: +5\r\n"},
         R::Refused,
         200,
         "",
         {},
         ""},
        {"length with letters",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 5x\r\n"},
         R::Refused,
         200,
         "",
         {},
         ""},
        {"empty length",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: \r\n"},
         R::Refused,
         200,
         "",
         {},
         ""},
        {"length over 63 bits",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 18446744073709551621\r\n"},
         R::Refused,
         200,
         "",
         {},
         ""},
        {"largest length",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 9223372036854775807\r\n", "\r\n"},
         R::Complete,
         200,
         "",
         {},
         ""},
        {"length one past the largest",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 9223372036854775808\r\n"},
         R::Refused,
         200,
         "",
         {},
         ""},
        {"names with blanks before the colon, and an empty value continued",
         {"HTTP/1.1 302 Found\r\n", "Set-Cookie : c=3\r\n", "SET-COOKIE:b=2\r\n", "Set-Cookie:\r\n",
          " d=4\r\n", "Location:\t/x \r\n", "\r\n"},
         R::Complete,
         302,
         "/x",
         {"c=3", "b=2", "d=4"},
         ""},
        {"lines without a colon are passed over, and a fold after one continues nothing",
         {"HTTP/1.1 301 Moved\r\n", "garbage\r\n", "Location: /x\r\n", "garbage\r\n", " y\r\n",
          "\r\n"},
         R::Complete,
         301,
         "/x",
         {},
         ""},
        {"an interim block's length, coding and fields do not count",
         {"HTTP/1.1 100 Continue\r\n", "Content-Length: 7\r\n", "Content-Encoding: gzip\r\n",
          "Location: /early\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "\r\n"},
         R::Complete,
         200,
         "",
         {},
         ""},
        {"fields whose names start alike are other fields",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "Content-Length-X: 7\r\n",
          "Locations: /no\r\n", "Set-Cookie2: x=1\r\n", "Content-Encodings: gzip\r\n", "\r\n"},
         R::Complete,
         200,
         "",
         {},
         ""},
        {"status with a letter", {"HTTP/1.1 2x0 OK\r\n"}, R::Refused, 0, "", {}, ""},
        {"status of four digits", {"HTTP/2 1000\r\n"}, R::Refused, 0, "", {}, ""},
        {"status of a class HTTP has not", {"HTTP/2 020\r\n"}, R::Refused, 20, "", {}, ""},
        {"status without a reason", {"HTTP/1.1 204\r\n", "\r\n"}, R::Complete, 204, "", {}, ""},
    };
}

// GoogleTest finds this by the argument's type and prints the row's name with a failure; without
// it the row would be shown as raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class Heads : public testing::TestWithParam<Row> {};

TEST_P(Heads, Read) {
    const Row& row = GetParam();
    HeadReader head;
    head.Clear();
    R result = R::More;
    for (const std::string& line : row.lines) {
        // Checked before each AddLine, so a head that ends or is refused too early stops the test
        // here and not with a puzzling mismatch further down.
        ASSERT_EQ(result, R::More) << "a line before the last ended the head";
        result = head.AddLine(line);
    }
    // Cast to int so that a mismatch is printed as two plain numbers.
    EXPECT_EQ(static_cast<int>(result), static_cast<int>(row.last));
    EXPECT_EQ(head.invalid(), row.last == R::Refused);
    EXPECT_EQ(head.status(), row.status);
    // A refused head promises only its status and invalid(); what it had gathered until then is
    // not part of the check.
    if (row.last == R::Refused) return;
    EXPECT_EQ(head.location(), row.location);
    // Has to be an ASSERT: the loop below indexes by the row's count, and with fewer cookies in
    // the reader it would ask for ones that are not there.
    ASSERT_EQ(head.cookieCount(), row.cookies.size());
    for (std::size_t i = 0; i < row.cookies.size(); ++i) EXPECT_EQ(head.cookie(i), row.cookies[i]);
    EXPECT_EQ(head.codings(), row.codings);
}

INSTANTIATE_TEST_SUITE_P(Rows, Heads, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so "status with a letter" becomes status_with_a_letter. Two
                             // rows whose names differ only in the replaced characters would
                             // clash.
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // char.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(Heads, TheFirst32SetCookieValuesAreKept) {
    HeadReader head;
    head.Clear();
    head.AddLine("HTTP/1.1 200 OK\r\n");
    // Gives c0 to c39. The surplus is dropped without refusing the head, so the blank line below
    // still completes it and c31 is the last one kept.
    for (int i = 0; i < 40; ++i) head.AddLine("Set-Cookie: c" + std::to_string(i) + "=v\r\n");
    EXPECT_EQ(head.AddLine("\r\n"), R::Complete);
    ASSERT_EQ(head.cookieCount(), MAX_SET_COOKIE_VALUES);
    EXPECT_EQ(head.cookie(31), "c31=v");
}

TEST(Heads, MoreThan64KiBOfHeadIsRefused) {
    HeadReader head;
    head.Clear();
    head.AddLine("HTTP/1.1 100 Continue\r\n");
    // One line is 10 + 1000 + 2 = 1012 bytes. With the 23 bytes of the status line, 64 of them
    // make 64791 and the 65th brings the sum to 65803, past 65536; the 70 rounds of the loop are
    // therefore enough. The block is an interim one that never ends, so its lines must count
    // towards the limit as well.
    const std::string filler = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    R result = R::More;
    for (int i = 0; i < 70 && result == R::More; ++i) result = head.AddLine(filler);
    EXPECT_EQ(result, R::Refused);
    EXPECT_TRUE(head.overflowed());
}

// libcurl hands trailers of a chunked body to the same callback: they change nothing.
TEST(Heads, NothingAfterTheHeadCounts) {
    HeadReader head;
    head.Clear();
    for (const char* line : {"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "Set-Cookie: a=1\r\n"}) {
        head.AddLine(line);
    }
    ASSERT_EQ(head.AddLine("\r\n"), R::Complete);
    // Within a head the differing lengths would be refused, and the new status line with its blank
    // line would make a second head. After Complete each of them must give More and leave the
    // state as it was.
    for (const char* line : {"Set-Cookie: trailer=1\r\n", "Location: /trailer\r\n",
                             "Content-Length: 1, 2\r\n", "HTTP/1.1 500 Oops\r\n", "\r\n"}) {
        EXPECT_EQ(head.AddLine(line), R::More) << line;
    }
    EXPECT_TRUE(head.complete());
    EXPECT_FALSE(head.invalid());
    EXPECT_EQ(head.status(), 302u);
    EXPECT_EQ(head.location(), "/x");
    ASSERT_EQ(head.cookieCount(), 1u);
    EXPECT_EQ(head.cookie(0), "a=1");
}

TEST(Heads, ClearForgetsTheLastResponse) {
    HeadReader head;
    head.Clear();
    // The differing lengths leave the reader invalid, with a location and a cookie already stored,
    // so Clear has all of these to undo.
    for (const char* line : {"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "Set-Cookie: a=1\r\n",
                             "Content-Length: 1, 2\r\n"}) {
        head.AddLine(line);
    }
    head.Clear();
    EXPECT_FALSE(head.complete());
    EXPECT_FALSE(head.invalid());
    // More shows that the refusal is gone; the checks that follow show that the old location and
    // cookie do not reach the new response.
    EXPECT_EQ(head.AddLine("HTTP/1.1 200 OK\r\n"), R::More);
    EXPECT_EQ(head.AddLine("\r\n"), R::Complete);
    EXPECT_EQ(head.location(), "");
    EXPECT_EQ(head.cookieCount(), 0u);
}

}  // namespace

// The Transfer-Encoding lines of a final head: the codings left to undo besides chunked, or
// the head refused when one cannot be undone (unknown, or chunked before another coding).
TEST(Heads, TransferCodingsToUndoOrRefused) {
    struct TransferRow {
        const char* status;
        std::vector<std::string> lines;
        R last;
        std::string undo;
    };
    const TransferRow rows[] = {
        {"200 OK", {"Transfer-Encoding: chunked"}, R::Complete, ""},
        {"200 OK", {"Transfer-Encoding: gzip, chunked"}, R::Complete, "gzip"},
        {"200 OK", {"transfer-encoding: X-GZIP ,Chunked"}, R::Complete, "X-GZIP"},
        {"200 OK",
         {"Transfer-Encoding: gzip", "Transfer-Encoding: deflate, chunked"},
         R::Complete,
         "gzip,deflate"},
        {"200 OK", {"Transfer-Encoding: gzip,", " chunked"}, R::Complete, "gzip"},
        {"200 OK", {"Transfer-Encoding: identity, , gzip, chunked, identity"}, R::Complete, "gzip"},
        {"200 OK", {"Transfer-Encoding: gzip"}, R::Complete, "gzip"},
        {"200 OK", {"Transfer-Encoding: identity"}, R::Complete, ""},
        {"200 OK", {"Transfer-Encoding: chunked, gzip"}, R::Refused, ""},
        {"200 OK", {"Transfer-Encoding: chunked", "Transfer-Encoding: chunked"}, R::Refused, ""},
        {"200 OK", {"Transfer-Encoding: x-unknown, chunked"}, R::Refused, ""},
        {"200 OK", {"Transfer-Encoding: br"}, R::Refused, ""},
        {"200 OK", {"Transfer-Encoding: gzip chunked"}, R::Refused, ""},
        // No body follows: libcurl reads no Transfer-Encoding of these, nor does this reader.
        {"204 No Content", {"Transfer-Encoding: x-unknown"}, R::Complete, ""},
        {"304 Not Modified", {"Transfer-Encoding: chunked, gzip"}, R::Complete, ""},
        {"101 Switching Protocols", {"Transfer-Encoding: br"}, R::Complete, ""},
    };
    for (const TransferRow& row : rows) {
        SCOPED_TRACE(std::string(row.status) + " " + row.lines.front());
        HeadReader head;
        head.Clear();
        // An interim block's Transfer-Encoding says nothing of the final one.
        head.AddLine("HTTP/1.1 100 Continue\r\n");
        head.AddLine("Transfer-Encoding: br\r\n");
        head.AddLine("\r\n");
        ASSERT_EQ(head.AddLine("HTTP/1.1 " + std::string(row.status) + "\r\n"), R::More);
        for (const std::string& line : row.lines) ASSERT_EQ(head.AddLine(line + "\r\n"), R::More);
        EXPECT_EQ(head.AddLine("\r\n"), row.last);
        EXPECT_EQ(head.invalid(), row.last == R::Refused);
        EXPECT_EQ(head.complete(), row.last == R::Complete);
        EXPECT_EQ(head.transferCodings(), row.undo);
    }
}
