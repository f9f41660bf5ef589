#include "chunked_reader.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A chunk size beyond 2^63 - 1 is no size this side can count.
constexpr std::uint64_t MAX_SIZE = 0x7FFFFFFFFFFFFFFF;

}  // namespace

ChunkedReader::Step ChunkedReader::Read(std::string_view input) {
    Step step;
    std::size_t at = 0;
    const auto fail = [&] {
        status_ = Status::Invalid;
        step.consumed = at;
        step.status = status_;
        return step;
    };
    while (at < input.size() && status_ == Status::More) {
        const char c = input[at];
        switch (state_) {
            case State::Size: {
                const int value = HexValue(c);
                if (value >= 0) {
                    if (left_ > (MAX_SIZE >> 4)) return fail();
                    left_ = (left_ << 4) | static_cast<std::uint64_t>(value);
                    digits_ = true;
                    ++at;
                    break;
                }
                if (!digits_) return fail();
                if (c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n') return fail();
                state_ = State::Extension;
                break;
            }
            case State::Extension:
                // Extensions, and blanks before them, are read past to the line's end.
                ++at;
                if (c != '\n') break;
                digits_ = false;
                if (left_ == 0) {
                    state_ = State::Trailer;
                    lineStart_ = true;
                } else {
                    state_ = State::Data;
                }
                break;
            case State::Data: {
                const std::size_t room = input.size() - at;
                const std::size_t taken = left_ < room ? static_cast<std::size_t>(left_) : room;
                step.data = input.substr(at, taken);
                left_ -= taken;
                at += taken;
                if (left_ == 0) state_ = State::DataEnd;
                step.consumed = at;
                return step;
            }
            case State::DataEnd:
                // The CRLF after the data (a bare LF taken too).
                ++at;
                if (c == '\r') break;
                if (c != '\n') return fail();
                state_ = State::Size;
                break;
            case State::Trailer:
                ++at;
                if (c == '\r') break;
                if (c == '\n') {
                    status_ = Status::Done;
                    break;
                }
                state_ = State::TrailerLine;
                break;
            case State::TrailerLine:
                ++at;
                if (c == '\n') state_ = State::Trailer;
                break;
        }
    }
    step.consumed = at;
    step.status = status_;
    return step;
}
