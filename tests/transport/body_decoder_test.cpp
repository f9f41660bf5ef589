// The body decoder as a table: each body fed whole and one byte at a time (so that every
// boundary between members, headers and writes falls everywhere once), into sinks of several
// sizes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "body_decoder.h"

namespace {

// windowBits for zlib's deflateInit2: gzip, zlib-wrapped, raw.
constexpr int GZIP_BITS = 16 + MAX_WBITS;
constexpr int ZLIB_BITS = MAX_WBITS;
// zlib takes a negative value as a bare deflate stream, without header or check value; adding 16
// to a positive one selects the gzip wrapper.
constexpr int RAW_BITS = -MAX_WBITS;

// Compresses in a single call. deflateBound sizes the output so that one Z_FINISH reaches
// Z_STREAM_END, and the string is then cut to the bytes written.
std::string Deflate(const std::string& text, int windowBits) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string Gzip(const std::string& text) {
    return Deflate(text, GZIP_BITS);
}

// How feeding a body ended. Full and FailsInBody come from Decode and stop the feeding; FailsAtEnd
// means that each piece was accepted but Finish found the body incomplete; Whole means that
// neither complained.
enum class Ends { Whole, Full, FailsInBody, FailsAtEnd };

struct Row {
    const char* name;
    std::string codings;
    std::string body;
    // In a failing row this is the text that the output must be a prefix of, so an empty string
    // there demands no output at all.
    std::string decoded;  // all the body decodes to (for Whole and Full)
    Ends ends;
};

const std::string TEXT = "The quick brown fox jumps over the lazy dog. ";
// 400 sentences of 45 bytes, each followed by its number, make 19,090 bytes. It reads TEXT, so it
// must stay defined below it.
const std::string LONG_TEXT = [] {
    std::string text;
    for (int i = 0; i < 400; ++i) text += TEXT + std::to_string(i);
    return text;
}();

std::vector<Row> Rows() {
    const std::string zeros(1 << 20, '\0');
    return {
        {"identity named", "identity", "as sent", "as sent", Ends::Whole},
        {"gzip", "gzip", Gzip(LONG_TEXT), LONG_TEXT, Ends::Whole},
        {"x-gzip, any case", "X-GZip", Gzip(TEXT), TEXT, Ends::Whole},
        {"two gzip members", "gzip", Gzip("first ") + Gzip("second"), "first second", Ends::Whole},
        {"three members, one empty", "gzip", Gzip("a") + Gzip("") + Gzip("b"), "ab", Ends::Whole},
        {"padding after a member", "gzip", Gzip(TEXT) + std::string("\0\0\0\0", 4), TEXT,
         Ends::Whole},
        {"text after a member", "gzip", Gzip(TEXT) + "junk", TEXT, Ends::Whole},
        {"one stray 1f byte after a member", "gzip", Gzip(TEXT) + "\x1f", TEXT, Ends::Whole},
        {"1f 8b and a broken member", "gzip",
         Gzip(TEXT) + std::string("\x1f\x8b\x08\xe0\0\0\0\0\0\0", 10), TEXT, Ends::FailsInBody},
        {"a second member cut short", "gzip", Gzip(TEXT) + Gzip(TEXT).substr(0, 20), TEXT + TEXT,
         Ends::FailsAtEnd},
        {"no gzip at all", "gzip", "plain text", "", Ends::FailsInBody},
        {"gzip cut short", "gzip", Gzip(LONG_TEXT).substr(0, 40), "", Ends::FailsAtEnd},
        {"gzip with a wrong check value", "gzip",
         [] {
             std::string body = Gzip(TEXT);
             // A gzip member ends with a four-byte CRC and a four-byte length, so this flips a bit
             // in the last byte of the CRC. The compressed data stays intact, and all of TEXT may
             // come out before the fault is found.
             body[body.size() - 5] ^= 0x01;
             return body;
         }(),
         TEXT, Ends::FailsInBody},
        {"deflate, zlib-wrapped", "deflate", Deflate(LONG_TEXT, ZLIB_BITS), LONG_TEXT, Ends::Whole},
        {"deflate, raw", "deflate", Deflate(LONG_TEXT, RAW_BITS), LONG_TEXT, Ends::Whole},
        {"deflate, bytes after the stream", "deflate", Deflate(TEXT, ZLIB_BITS) + "x", TEXT,
         Ends::Whole},
        {"deflate that is none", "deflate", "\xff\xff\xff\xff", "", Ends::FailsInBody},
        {"gzip, gzip", "gzip, gzip", Gzip(Gzip(LONG_TEXT)), LONG_TEXT, Ends::Whole},
        {"deflate then gzip, on two lines", "deflate,gzip", Gzip(Deflate(LONG_TEXT, ZLIB_BITS)),
         LONG_TEXT, Ends::Whole},
        {"identity among codings", "gzip, identity", Gzip(TEXT), TEXT, Ends::Whole},
        {"unknown coding", "br", "anything", "", Ends::FailsInBody},
        {"unknown coding, empty body", "x-unknown", "", "", Ends::Whole},
        {"gzip of 1 MiB of zeros", "gzip", Gzip(zeros), zeros, Ends::Whole},
        {"stacked zeros", "gzip, gzip", Gzip(Gzip(zeros)), zeros, Ends::Whole},
    };
}

// Feeds body in pieces of step bytes into a sink of capacity; the sink's text and how it ended.
struct Fed {
    std::string text;
    Ends ends;
};
// Runs one row through a fresh decoder and stops at the first result that is not Ok. Finish is
// asked only when all the pieces went in, so a body that filled the sink or failed earlier keeps
// that ending.
Fed Feed(const Row& row, std::size_t step, std::size_t capacity) {
    BodyDecoder decoder;
    decoder.AddCodings(row.codings);
    // One byte more than the sink is told about; it must still be '#' at the end, which catches a
    // write just past the capacity.
    std::vector<char> buffer(capacity + 1, '#');
    BodySink sink{buffer.data(), capacity, 0};
    Fed fed{"", Ends::Whole};
    for (std::size_t at = 0; at < row.body.size() && fed.ends == Ends::Whole; at += step) {
        const std::size_t count = std::min(step, row.body.size() - at);
        // A body without a coding to undo is not passed to Decode and leaves the sink empty.
        switch (decoder.coded() ? decoder.Decode(row.body.data() + at, count, sink)
                                : DecodeResult::Ok) {
            case DecodeResult::Ok:
                break;
            case DecodeResult::Full:
                fed.ends = Ends::Full;
                break;
            case DecodeResult::Failed:
                fed.ends = Ends::FailsInBody;
                break;
        }
    }
    if (fed.ends == Ends::Whole && decoder.Finish() == DecodeResult::Failed) {
        fed.ends = Ends::FailsAtEnd;
    }
    EXPECT_EQ(buffer[capacity], '#') << "written past the sink";
    fed.text.assign(buffer.data(), sink.used);
    // Stands in for the decoder's output when nothing was decoded: the body as sent, cut to the
    // capacity.
    if (!decoder.coded()) fed.text = row.body.substr(0, capacity);
    return fed;
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages, not
// its fields, one of which can be a mebibyte of zeros.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class Decoding : public testing::TestWithParam<Row> {};

TEST_P(Decoding, WholeAndByteByByteAlike) {
    const Row& row = GetParam();
    // The first step is larger than the body, so it goes in as one piece. Pieces of 7 bytes make
    // the first cut inside the ten-byte gzip header.
    for (const std::size_t step : {row.body.size() + 1, std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE("pieces of " + std::to_string(step));
        // The 100 spare bytes keep the sink from filling, so output beyond the expected text shows
        // up in the comparison and not as Full.
        const Fed fed = Feed(row, step, row.decoded.size() + 100);
        EXPECT_EQ(static_cast<int>(fed.ends), static_cast<int>(row.ends));
        // A body that fails has handed over only what it decoded before the fault.
        const std::string wanted =
            row.ends == Ends::Whole ? row.decoded : row.decoded.substr(0, fed.text.size());
        // For a failing row the expected text is cut to the length that arrived, so this checks
        // the content and not how much came out before the fault.
        EXPECT_EQ(fed.text, wanted);
    }
}

// A sink smaller than the decoded body: filled to its end, then Full, never more.
TEST_P(Decoding, SmallSinksFillAndStop) {
    const Row& row = GetParam();
    // Left out are rows that fail anyway, rows without output, which cannot fill a sink and for
    // which size() - 1 would wrap around, and the identity row, whose body does not go through the
    // sink.
    if (row.ends != Ends::Whole || row.decoded.empty() || row.codings == "identity") return;
    // With capacity 0 the first decoded byte must already give Full; with size() - 1 a single byte
    // is left over. For "ab" the last two capacities are both 1.
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, row.decoded.size() - 1}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        const Fed fed = Feed(row, 1000, capacity);
        EXPECT_EQ(static_cast<int>(fed.ends), static_cast<int>(Ends::Full));
        EXPECT_EQ(fed.text, row.decoded.substr(0, capacity));
    }
    // Exactly the decoded size: no Full, the body fits.
    const Fed exact = Feed(row, 1000, row.decoded.size());
    // A sink with no room left is not Full by itself: Full is expected only when there is more
    // output than fits.
    EXPECT_EQ(static_cast<int>(exact.ends), static_cast<int>(Ends::Whole));
    EXPECT_EQ(exact.text, row.decoded);
}

INSTANTIATE_TEST_SUITE_P(Rows, Decoding, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "x-gzip, any case" becomes "x_gzip__any_case". Row names must still
                             // differ after this replacement, because GoogleTest refuses
                             // duplicates.
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(Decoding, MoreCodingsThanTheStackHoldsCannotBeDecoded) {
    BodyDecoder decoder;
    // The result of adding six codings is not looked at here; the refusal is expected from the
    // first Decode, without waiting for Finish.
    decoder.AddCodings("gzip, gzip, gzip, gzip, gzip, gzip");
    std::vector<char> buffer(64);
    BodySink sink{buffer.data(), buffer.size(), 0};
    const std::string body = Gzip("x");
    EXPECT_EQ(decoder.Decode(body.data(), body.size(), sink), DecodeResult::Failed);
}

}  // namespace
