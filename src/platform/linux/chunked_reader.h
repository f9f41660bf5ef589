// A chunked body (RFC 9112 §7.1) read as it arrives: sizes in hex, checked for overflow;
// extensions and trailer fields read past (a trailer is never taken as a header). Zero-copy:
// the data of each step is a view into the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class ChunkedReader {
  public:
    enum class Status { More, Done, Invalid };
    struct Step {
        std::size_t consumed = 0;  // bytes of input taken, data included
        std::string_view data;     // body bytes in the input, possibly empty
        Status status = Status::More;
    };

    // Reads on from input up to the next body bytes, the end of the body or a fault. Done:
    // consumed stops right after the trailer's last CRLF.
    Step Read(std::string_view input);
    void Clear() { *this = ChunkedReader(); }
    Status status() const { return status_; }

  private:
    enum class State : unsigned char { Size, Extension, Data, DataEnd, Trailer, TrailerLine };
    State state_ = State::Size;
    Status status_ = Status::More;
    std::uint64_t left_ = 0;  // of the chunk's data, or of its size while it is read
    bool digits_ = false;     // a size digit seen
    bool lineStart_ = true;   // in the trailer: nothing of the current line yet
};
