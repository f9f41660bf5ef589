// The chunked reader as a table of bodies, each read whole, one byte at a time and in pieces of
// a few bytes, so that every boundary falls everywhere once: each row gives what the reader
// takes, what it must leave (the bytes after the end, or from the first byte that breaks the
// framing on), the status and the chunk data.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "chunked_reader.h"
#include "head_reader.h"

namespace {

using Status = ChunkedReader::Status;

struct Row {
    const char* name;
    std::string taken;  // what the reader consumes
    std::string left;   // what it leaves: after the end, or from the fault on
    Status status;
    std::string data;
};

// A status by name, so that a failure message shows it.
std::string_view NameOf(Status status) {
    switch (status) {
        case Status::More:
            return "More";
        case Status::Done:
            return "Done";
        case Status::Invalid:
            return "Invalid";
    }
    return "?";
}

std::vector<Row> Rows() {
    const std::string upper(0xA, 'u');
    const std::string lower(0x1f, 'l');
    // A chunk-size line of MAX_LINE bytes, and a trailer section of MAX_HEAD bytes.
    const std::string longName(ChunkedReader::MAX_LINE - 4, 'n');  // "1;" and CRLF besides
    const std::string longValue(HeadReader::MAX_HEAD - 7, 'v');    // "X: ", CRLF and CRLF
    return {
        // Bodies that end.
        {"one chunk", "5\r\nhello\r\n0\r\n\r\n", "", Status::Done, "hello"},
        {"many chunks", "1\r\na\r\n2\r\nbc\r\n3\r\ndef\r\n0\r\n\r\n", "", Status::Done, "abcdef"},
        {"upper and lower hex", "A\r\n" + upper + "\r\n1f\r\n" + lower + "\r\n0\r\n\r\n", "",
         Status::Done, upper + lower},
        {"leading zeros", "00000000000000000000003\r\nabc\r\n000\r\n\r\n", "", Status::Done, "abc"},
        {"data that looks like framing", "7\r\n\r\n0\r\n\r\n\r\n0\r\n\r\n", "", Status::Done,
         "\r\n0\r\n\r\n"},
        {"extensions: names, tokens and quoted values",
         "3;name\r\nabc\r\n3;a=b;c=\"q \\\"x\\\" ;\"\r\ndef\r\n0;last=1\r\n\r\n", "", Status::Done,
         "abcdef"},
        {"blanks around ; and =", "3 ;\tname = value ; other ;q= \"v\"\r\nabc\r\n0 ; x\r\n\r\n", "",
         Status::Done, "abc"},
        {"bytes from 0x80 up in a quoted value", "1;a=\"\x80\xff\\\xfe\"\r\nz\r\n0\r\n\r\n", "",
         Status::Done, "z"},
        {"trailers read past", "3\r\nabc\r\n0\r\nExpires: never\r\nX-Sum: 1\r\n\r\n", "",
         Status::Done, "abc"},
        {"a trailer that looks like a head is read past",
         "0\r\nHTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 5\r\n\r\n", "hello",
         Status::Done, ""},
        {"bare LF line ends, as the head reader takes them", "3\nabc\n0\nX: 1\n\n", "",
         Status::Done, "abc"},
        {"the next response is left", "2\r\nhi\r\n0\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n",
         Status::Done, "hi"},
        {"an empty body, a second one left", "0\r\n\r\n", "0\r\n\r\n", Status::Done, ""},
        {"a chunk-size line of the longest length", "1;" + longName + "\r\nx\r\n0\r\n\r\n", "",
         Status::Done, "x"},
        {"a trailer section of the longest length", "0\r\nX: " + longValue + "\r\n\r\n", "",
         Status::Done, ""},

        // Bodies not all here yet.
        {"a size not ended", "5", "", Status::More, ""},
        {"a CR that may end the size line", "5\r", "", Status::More, ""},
        {"an extension value not ended", "5;a=\"x \\", "", Status::More, ""},
        {"blanks that may come before ;", "5 \t", "", Status::More, ""},
        {"data not all here", "5\r\nhel", "", Status::More, "hel"},
        {"the line end after data not here", "5\r\nhello", "", Status::More, "hello"},
        {"the largest size", "7fffffffffffffff\r\nab", "", Status::More, "ab"},
        {"a trailer section not ended", "0\r\nX: 1\r\n", "", Status::More, ""},

        // Broken framing: the reader stops before the byte that breaks it.
        {"a size beyond 64 bits", "fffffffffffffff", "fff\r\n", Status::Invalid, ""},
        {"a size one beyond 63 bits", "800000000000000", "0\r\n", Status::Invalid, ""},
        {"not hex", "", "g\r\n", Status::Invalid, ""},
        {"hex then not hex", "5", "g\r\nhello\r\n", Status::Invalid, ""},
        {"0x10", "0", "x10\r\n", Status::Invalid, ""},
        {"+5", "", "+5\r\n", Status::Invalid, ""},
        {"-1", "", "-1\r\n", Status::Invalid, ""},
        {"a blank before the size", "", " 5\r\nhello\r\n", Status::Invalid, ""},
        {"a blank before the line end", "5 ", "\r\nhello\r\n", Status::Invalid, ""},
        {"a blank after a name before the line end", "5;a ", "\r\nhello\r\n", Status::Invalid, ""},
        {"an empty size line", "", "\r\n", Status::Invalid, ""},
        {"an extension without a name", "5;", "\r\nhello\r\n", Status::Invalid, ""},
        {"an extension with an empty name", "5; ", "=x\r\n", Status::Invalid, ""},
        {"an extension without its value", "5;a=", "\r\nhello\r\n", Status::Invalid, ""},
        {"a quoted value not closed on its line", "5;a=\"x", "\r\nhello\r\n", Status::Invalid, ""},
        {"a control byte in a quoted value", "5;a=\"", "\x01\"\r\nhello\r\n", Status::Invalid, ""},
        {"DEL after a backslash in a quoted value", "5;a=\"\\", "\x7f\"\r\nhello\r\n",
         Status::Invalid, ""},
        {"a control byte in an extension", "5;a", "\x01\r\nhello\r\n", Status::Invalid, ""},
        {"a bare CR ends no size line", "5\r", "hello\r\n", Status::Invalid, ""},
        {"no line end after data", "5\r\nhello", "0\r\n\r\n", Status::Invalid, "hello"},
        {"more data than the size", "3\r\nabc", "d\r\n0\r\n\r\n", Status::Invalid, "abc"},
        {"a CR without LF after data", "3\r\nabc\r", "0\r\n\r\n", Status::Invalid, "abc"},
        {"a bare CR in a trailer", "0\r\nX: a\r", "b\r\n\r\n", Status::Invalid, ""},
        {"CR CR LF does not end the trailer section", "0\r\n\r", "\r\n", Status::Invalid, ""},
        {"a chunk-size line over the bound", "1;" + longName + "n\r", "\nx\r\n0\r\n\r\n",
         Status::Invalid, ""},
        {"a trailer section over the bound", "0\r\nX: " + longValue + "v\r\n\r", "\n",
         Status::Invalid, ""},
    };
}

struct Outcome {
    Status status = Status::More;
    std::string data;
    std::size_t consumed = 0;  // over all steps
};

// Feeds the input in pieces of `piece` bytes, each read to its end (or to the body's), and
// checks every step against the promises of Read.
Outcome ReadInPieces(ChunkedReader& reader, std::string_view input, std::size_t piece) {
    Outcome outcome;
    for (std::size_t start = 0; start < input.size() && outcome.status == Status::More;) {
        std::string_view rest = input.substr(start, piece);
        start += rest.size();
        while (!rest.empty()) {
            const ChunkedReader::Step step = reader.Read(rest);
            EXPECT_LE(step.consumed, rest.size());
            if (!step.data.empty()) {
                EXPECT_EQ(NameOf(step.status), "More");
                EXPECT_EQ(step.data.data() + step.data.size(), rest.data() + step.consumed)
                    << "data is a view of the input, ending where consumed ends";
            } else if (step.status == Status::More) {
                EXPECT_EQ(step.consumed, rest.size()) << "More without data used the input";
            }
            EXPECT_EQ(NameOf(reader.status()), NameOf(step.status));
            outcome.data.append(step.data);
            outcome.consumed += step.consumed;
            outcome.status = step.status;
            rest.remove_prefix(step.consumed);
            if (step.status != Status::More) break;
        }
    }
    return outcome;
}

TEST(ChunkedReader, TableWholeByteByByteAndInPieces) {
    for (const Row& row : Rows()) {
        const std::string input = row.taken + row.left;
        for (const std::size_t piece : {input.size(), std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE(testing::Message() << row.name << ", pieces of " << piece << " bytes");
            ChunkedReader reader;
            const Outcome outcome = ReadInPieces(reader, input, piece);
            EXPECT_EQ(NameOf(outcome.status), NameOf(row.status));
            EXPECT_EQ(outcome.data, row.data);
            EXPECT_EQ(outcome.consumed, row.taken.size());
            // The end holds: a further call takes nothing and says the same.
            const ChunkedReader::Step again = reader.Read("0\r\n\r\n");
            if (row.status != Status::More) {
                EXPECT_EQ(again.consumed, 0u);
                EXPECT_EQ(NameOf(again.status), NameOf(row.status));
            }
        }
    }
}

TEST(ChunkedReader, WholeChunkComesInOneStep) {
    const std::string data(64 * 1024, 'd');
    const std::string body = "10000\r\n" + data + "\r\n0\r\n\r\n";
    ChunkedReader reader;
    const ChunkedReader::Step step = reader.Read(body);
    EXPECT_EQ(NameOf(step.status), "More");
    EXPECT_EQ(step.data.size(), data.size());
    EXPECT_EQ(step.data.data(), body.data() + 7);
    const ChunkedReader::Step end = reader.Read(std::string_view(body).substr(step.consumed));
    EXPECT_EQ(NameOf(end.status), "Done");
    EXPECT_EQ(step.consumed + end.consumed, body.size());
}

TEST(ChunkedReader, ClearReadsTheNextBodyAsAFreshReader) {
    // After a body that ended, one that broke, and one cut in the middle of a size, data or a
    // trailer: each leaves nothing behind.
    for (const char* first : {"3\r\nabc\r\n0\r\n\r\n", "zz", "1f", "5\r\nab", "0\r\nX: 1"}) {
        SCOPED_TRACE(first);
        ChunkedReader reader;
        ReadInPieces(reader, first, 1);
        reader.Clear();
        EXPECT_EQ(NameOf(reader.status()), "More");
        const Outcome outcome = ReadInPieces(reader, "2\r\nhi\r\n0\r\n\r\nrest", 2);
        EXPECT_EQ(NameOf(outcome.status), "Done");
        EXPECT_EQ(outcome.data, "hi");
        EXPECT_EQ(outcome.consumed, 12u);
    }
}

TEST(ChunkedReader, EmptyInputTakesNothing) {
    ChunkedReader reader;
    const ChunkedReader::Step step = reader.Read({});
    EXPECT_EQ(NameOf(step.status), "More");
    EXPECT_EQ(step.consumed, 0u);
    EXPECT_TRUE(step.data.empty());
}

}  // namespace
