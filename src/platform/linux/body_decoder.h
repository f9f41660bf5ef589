// A coded response body decoded straight into the caller's buffer (zlib, called directly):
// gzip (every member, in order), deflate (zlib-wrapped or raw) and stacks of them ("gzip,
// gzip"). Decoding stops where the buffer ends, so a few bytes that would make a gigabyte
// cost no more than the buffer and a few small windows.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <memory>
#include <string_view>

// The caller's buffer and how much of it holds body bytes.
struct BodySink {
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
};

enum class DecodeResult {
    Ok,      // all of the input taken; what it made is in the sink
    Full,    // more body than the sink holds: the sink is full and the rest is not decoded
    Failed,  // the body cannot be decoded
};

class BodyDecoder {
  public:
    BodyDecoder();
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;

    // Takes one Content-Encoding value (a list, in the order the codings were applied);
    // several lines add up. "identity" names no coding.
    void AddCodings(std::string_view value);
    // True when a coding was named: the body goes through Decode.
    bool coded() const { return count_ > 0 || unknown_; }
    // True for a coding this side undoes ("identity", which names none, is not one).
    static bool Undoes(std::string_view coding);

    // Decodes the next bytes of the body into sink.
    DecodeResult Decode(const char* data, std::size_t length, BodySink& sink);
    // At the end of the body: Failed when a coded stream was left incomplete.
    DecodeResult Finish() const;

    // The most codings one body may stack; more are not decoded.
    static constexpr std::size_t MAX_CODINGS = 5;

  private:
    class Inflater;
    DecodeResult Push(std::size_t stage, const unsigned char* data, std::size_t length,
                      BodySink& sink);

    // stages_[0] undoes the coding applied last.
    std::unique_ptr<Inflater> stages_[MAX_CODINGS];
    std::size_t count_ = 0;
    bool unknown_ = false;  // a coding this side cannot undo was named
};
