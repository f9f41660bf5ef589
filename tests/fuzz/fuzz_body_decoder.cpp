// A coded body decoded into a bounded sink: nothing is written beyond the sink's capacity,
// a full sink is reported as such, and the bytes in the sink are the ones zlib's own inflate
// makes of the same input (all of them when the decoder took the whole body).
//
// Input: byte 0 picks the codings, bytes 1-2 the sink's capacity, byte 3 the size of the
// pieces the body arrives in; the rest is the body.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "body_decoder.h"
#include "fuzz_support.h"

namespace {

constexpr char UNTOUCHED = '\x5A';
constexpr std::size_t GUARD = 64;
// The most a middle stage of a stack is decoded to by the reference.
constexpr std::size_t MIDDLE_LIMIT = 1 << 20;

struct Stack {
    const char* header;
    std::vector<bool> gzip;  // the codings in the order they were applied
};

const Stack STACKS[] = {
    {"gzip", {true}},
    {"deflate", {false}},
    {"x-gzip", {true}},
    {"gzip, gzip", {true, true}},
    {"deflate, gzip", {false, true}},
    {"gzip, identity, deflate", {true, false}},
};

// zlib's own test of a zlib-wrapped stream's first two bytes (RFC 1950).
bool ZlibWrapped(std::string_view in) {
    if (in.size() < 2) return true;
    const auto first = static_cast<unsigned char>(in[0]);
    const auto second = static_cast<unsigned char>(in[1]);
    return (first & 0x0f) == Z_DEFLATED && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}

// What zlib makes of in, up to limit bytes: gzip members one after another, or one deflate
// stream (zlib-wrapped or raw). whole tells whether every stream begun ended and nothing but
// whole members came; cut whether the limit stopped it.
struct Inflated {
    std::string out;
    bool whole = false;
    bool cut = false;
};

Inflated Reference(std::string_view in, bool gzip, std::size_t limit) {
    Inflated result;
    bool first = true;
    while (first || (gzip && in.size() >= 2 && static_cast<unsigned char>(in[0]) == 0x1f &&
                     static_cast<unsigned char>(in[1]) == 0x8b)) {
        first = false;
        z_stream stream{};
        const int bits = gzip ? 16 + MAX_WBITS : ZlibWrapped(in) ? MAX_WBITS : -MAX_WBITS;
        FUZZ_CHECK(inflateInit2(&stream, bits) == Z_OK, "zlib starts");
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        int code = Z_OK;
        unsigned char piece[4096];
        while (code == Z_OK && result.out.size() < limit) {
            stream.next_out = piece;
            stream.avail_out =
                static_cast<uInt>(std::min(sizeof(piece), limit - result.out.size()));
            code = inflate(&stream, Z_NO_FLUSH);
            result.out.append(reinterpret_cast<char*>(piece),
                              static_cast<std::size_t>(stream.next_out - piece));
            if (code == Z_BUF_ERROR) break;  // the input ran out
        }
        in.remove_prefix(in.size() - stream.avail_in);
        inflateEnd(&stream);
        if (result.out.size() >= limit) {
            result.cut = true;
            return result;
        }
        if (code != Z_STREAM_END) return result;
        result.whole = true;
    }
    result.whole = result.whole && in.empty();
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const Stack& stack = STACKS[data[0] % std::size(STACKS)];
    const std::size_t capacity = (data[1] | (data[2] << 8)) % 20000;
    const std::size_t piece = data[3] == 0 ? size : data[3];
    const std::string_view body(reinterpret_cast<const char*>(data + 4), size - 4);

    BodyDecoder decoder;
    decoder.AddCodings(stack.header);
    FUZZ_CHECK(decoder.coded(), "a coding was named");
    std::vector<char> sinkBytes(capacity + GUARD, UNTOUCHED);
    BodySink sink{sinkBytes.data(), capacity, 0};
    DecodeResult result = DecodeResult::Ok;
    for (std::size_t at = 0; at < body.size() && result == DecodeResult::Ok; at += piece) {
        const std::size_t before = sink.used;
        result = decoder.Decode(body.data() + at, std::min(piece, body.size() - at), sink);
        FUZZ_CHECK(sink.used >= before && sink.used <= capacity, "the count stays in the sink");
    }
    for (std::size_t i = capacity; i < sinkBytes.size(); ++i) {
        FUZZ_CHECK(sinkBytes[i] == UNTOUCHED, "nothing is written beyond the capacity");
    }
    if (result == DecodeResult::Full) {
        FUZZ_CHECK(sink.used == capacity, "a full sink is full");
    }
    const bool finished = result == DecodeResult::Ok && decoder.Finish() == DecodeResult::Ok;

    // zlib's own decoding, stage by stage, the coding applied last undone first.
    Inflated reference{std::string(body), true, false};
    for (std::size_t stage = stack.gzip.size(); stage-- > 0;) {
        const bool last = stage == 0;
        const Inflated next =
            Reference(reference.out, stack.gzip[stage], last ? capacity + 1 : MIDDLE_LIMIT);
        reference = {next.out, reference.whole && next.whole, reference.cut || next.cut};
    }
    const std::string_view got(sink.data, sink.used);
    const std::size_t common = std::min(got.size(), reference.out.size());
    FUZZ_CHECK(got.substr(0, common) == std::string_view(reference.out).substr(0, common),
               "the sink holds what zlib makes of the body");
    if (finished && reference.whole && !reference.cut) {
        FUZZ_CHECK(got == reference.out, "a body decoded whole is all of zlib's output");
    }
    if (reference.whole && !reference.cut && reference.out.size() < capacity) {
        FUZZ_CHECK(result != DecodeResult::Full, "a body that fits does not fill the sink");
    }
    return 0;
}
