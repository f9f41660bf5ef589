// The chunked reader against a plain model: a whole-buffer parser written with strings and
// straightforward loops. The reader reads the body whole, one byte at a time and in pieces of
// sizes the input chooses, fresh and after Clear; each time it must give the model's status and
// chunk data, take all of the input while it wants more, and stop where the model stops at the
// end of the body. Every step keeps the promises of Read.
//
// The input: a control byte, then as many piece sizes as its low three bits say, then the body.
// Bits 3 and 4 of the control byte turn the body's first zero byte into a long run, so that the
// bounds are within reach of a short input: 1, 'a' for a chunk-size line near its bound; 2, 'a'
// for a trailer section near its bound; 3, leading zeros of a size near the line's bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "chunked_reader.h"
#include "fuzz_support.h"
#include "head_reader.h"

namespace {

using Status = ChunkedReader::Status;

// What reading a body gives.
struct Answer {
    Status status = Status::More;
    std::string data;
    std::size_t consumed = 0;
};

// ---- The model ----

enum class Got { Ok, Short, Bad };  // Short: the input ended, more may make it good

bool IsHex(char c) {
    return c != '\0' && std::strchr("0123456789abcdefABCDEF", c) != nullptr;
}

bool IsTchar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool IsQdtext(char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '\t' || c == ' ' || (u >= 0x21 && u <= 0x7E && c != '"' && c != '\\') || u >= 0x80;
}

bool IsQuotedPairByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '\t' || (u >= 0x20 && u <= 0x7E) || u >= 0x80;
}

void SkipBlanks(const std::string& in, std::size_t& p) {
    while (p < in.size() && (in[p] == ' ' || in[p] == '\t')) ++p;
}

// One or more token characters; false when there is none.
bool ReadToken(const std::string& in, std::size_t& p) {
    const std::size_t start = p;
    while (p < in.size() && IsTchar(in[p])) ++p;
    return p > start;
}

// CRLF or a bare LF.
Got ReadLineEnd(const std::string& in, std::size_t& p) {
    if (p == in.size()) return Got::Short;
    if (in[p] == '\n') {
        ++p;
        return Got::Ok;
    }
    if (in[p] != '\r') return Got::Bad;
    if (p + 1 == in.size()) return Got::Short;
    if (in[p + 1] != '\n') return Got::Bad;
    p += 2;
    return Got::Ok;
}

// A quoted string, p at its opening quote.
Got ReadQuoted(const std::string& in, std::size_t& p) {
    ++p;
    for (;;) {
        if (p == in.size()) return Got::Short;
        const char c = in[p++];
        if (c == '"') return Got::Ok;
        if (c == '\\') {
            if (p == in.size()) return Got::Short;
            if (!IsQuotedPairByte(in[p++])) return Got::Bad;
        } else if (!IsQdtext(c)) {
            return Got::Bad;
        }
    }
}

// chunk-size [ chunk-ext ] line-end, where
// chunk-ext = *( BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ] ).
Got ReadSizeLine(const std::string& in, std::size_t& p, std::uint64_t& size) {
    const std::size_t digitsStart = p;
    while (p < in.size() && IsHex(in[p])) ++p;
    std::string digits = in.substr(digitsStart, p - digitsStart);
    if (digits.empty()) return p == in.size() ? Got::Short : Got::Bad;
    // The size fits in 63 bits: at most 16 digits once the leading zeros are gone, and then the
    // first at most 7 (letters come after the digits in ASCII).
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    digits.erase(0, firstNonZero == std::string::npos ? digits.size() : firstNonZero);
    if (digits.size() > 16 || (digits.size() == 16 && digits[0] > '7')) return Got::Bad;
    size = digits.empty() ? 0 : std::stoull(digits, nullptr, 16);
    for (;;) {
        const std::size_t beforeBlanks = p;
        SkipBlanks(in, p);
        if (p == in.size()) return Got::Short;
        if (in[p] != ';') {
            if (p != beforeBlanks) return Got::Bad;  // blanks only before a ";"
            break;
        }
        ++p;
        SkipBlanks(in, p);
        if (!ReadToken(in, p)) return p == in.size() ? Got::Short : Got::Bad;
        const std::size_t afterName = p;
        SkipBlanks(in, p);
        if (p == in.size()) return Got::Short;
        if (in[p] != '=') {
            p = afterName;  // the blanks belong to the next ";", or are wrong
            continue;
        }
        ++p;
        SkipBlanks(in, p);
        if (p == in.size()) return Got::Short;
        if (in[p] == '"') {
            const Got got = ReadQuoted(in, p);
            if (got != Got::Ok) return got;
        } else if (!ReadToken(in, p)) {
            return Got::Bad;
        }
    }
    return ReadLineEnd(in, p);
}

Answer Model(const std::string& in) {
    Answer answer;
    std::size_t p = 0;
    for (;;) {
        const std::size_t lineStart = p;
        std::uint64_t size = 0;
        const Got got = ReadSizeLine(in, p, size);
        const std::size_t lineLength = (got == Got::Short ? in.size() : p) - lineStart;
        if (got == Got::Bad || lineLength > ChunkedReader::MAX_LINE) {
            answer.status = Status::Invalid;
            return answer;
        }
        if (got == Got::Short) return answer;
        if (size == 0) break;
        if (in.size() - p < size) {
            answer.data += in.substr(p);
            return answer;
        }
        answer.data += in.substr(p, size);
        p += size;
        const Got end = ReadLineEnd(in, p);
        if (end == Got::Bad) answer.status = Status::Invalid;
        if (end != Got::Ok) return answer;
    }
    // The trailer section: lines up to an empty one; a CR only right before an LF.
    const std::size_t start = p;
    for (;;) {
        const std::size_t lf = in.find('\n', p);
        const std::string line = in.substr(p, lf == std::string::npos ? std::string::npos : lf - p);
        const std::size_t cr = line.find('\r');
        const bool bareCr = cr != std::string::npos && cr + 1 != line.size();
        const std::size_t sectionLength = (lf == std::string::npos ? in.size() : lf + 1) - start;
        if (bareCr || sectionLength > HeadReader::MAX_HEAD) {
            answer.status = Status::Invalid;
            return answer;
        }
        if (lf == std::string::npos) return answer;
        p = lf + 1;
        if (line.empty() || line == "\r") {
            answer.status = Status::Done;
            answer.consumed = p;
            return answer;
        }
    }
}

// ---- The reader ----

// Feeds the body in pieces whose sizes cycle through `pieces` (a zero size: one call with no
// input), checking each step.
Answer ReadInPieces(ChunkedReader& reader, std::string_view body,
                    const std::vector<std::size_t>& pieces) {
    Answer answer;
    const bool anyNonZero =
        std::any_of(pieces.begin(), pieces.end(), [](std::size_t n) { return n > 0; });
    std::size_t start = 0;
    for (std::size_t turn = 0; start < body.size() && answer.status == Status::More; ++turn) {
        const std::size_t size = anyNonZero ? pieces[turn % pieces.size()] : 1;
        std::string_view rest = body.substr(start, size);
        start += rest.size();
        do {
            const ChunkedReader::Step step = reader.Read(rest);
            FUZZ_CHECK(step.consumed <= rest.size(), "a step uses no more than its input");
            FUZZ_CHECK(step.status == reader.status(), "the step's status is the reader's");
            if (!step.data.empty()) {
                FUZZ_CHECK(step.status == Status::More, "data comes with More");
                FUZZ_CHECK(step.data.data() + step.data.size() == rest.data() + step.consumed,
                           "data is a view of the input ending where consumed ends");
            } else if (step.status == Status::More) {
                FUZZ_CHECK(step.consumed == rest.size(), "More without data used the input");
            }
            answer.data.append(step.data);
            answer.consumed += step.consumed;
            answer.status = step.status;
            rest.remove_prefix(step.consumed);
        } while (!rest.empty() && answer.status == Status::More);
    }
    if (answer.status != Status::More) {
        const ChunkedReader::Step again = reader.Read(body);
        FUZZ_CHECK(again.consumed == 0 && again.status == answer.status,
                   "once ended, the reader stays where it ended");
    }
    return answer;
}

void CheckAgainstModel(const Answer& got, const Answer& want, std::size_t bodySize) {
    FUZZ_CHECK(got.status == want.status, "the model's status");
    FUZZ_CHECK(got.data == want.data, "the model's data");
    if (want.status == Status::Done) {
        FUZZ_CHECK(got.consumed == want.consumed, "the body ends where the model's does");
    }
    if (want.status == Status::More) {
        FUZZ_CHECK(got.consumed == bodySize, "all of the input taken while more is wanted");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const std::size_t pieceCount = std::min<std::size_t>(control & 7u, size - 1);
    const std::vector<std::size_t> pieces(data + 1, data + 1 + pieceCount);
    std::string body(reinterpret_cast<const char*>(data + 1 + pieceCount), size - 1 - pieceCount);
    const std::size_t zero = body.find('\0');
    if (zero != std::string::npos) {
        switch ((control >> 3) & 3u) {
            case 1:
                body.replace(zero, 1, std::string(ChunkedReader::MAX_LINE - 8, 'a'));
                break;
            case 2:
                body.replace(zero, 1, std::string(HeadReader::MAX_HEAD - 8, 'a'));
                break;
            case 3:
                body.replace(zero, 1, std::string(ChunkedReader::MAX_LINE - 8, '0'));
                break;
            default:
                break;
        }
    }

    const Answer want = Model(body);
    ChunkedReader reader;
    CheckAgainstModel(ReadInPieces(reader, body, {body.size()}), want, body.size());
    // Cleared after that body's end, one byte at a time, or, for a body stretched towards the
    // trailer bound, in pieces of a prime size: a step per byte would make those inputs the run's
    // slowest by far.
    reader.Clear();
    const std::size_t small = body.size() <= 2 * ChunkedReader::MAX_LINE ? 1 : 61;
    CheckAgainstModel(ReadInPieces(reader, body, {small}), want, body.size());
    // The same reader, cleared halfway through the body, in the pieces the input chose.
    if (!pieces.empty()) {
        reader.Clear();
        ReadInPieces(reader, std::string_view(body).substr(0, body.size() / 2), {body.size()});
        reader.Clear();
        CheckAgainstModel(ReadInPieces(reader, body, pieces), want, body.size());
    }
    return 0;
}
