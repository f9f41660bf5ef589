// A chunked response body (RFC 9112 §7.1) read as it arrives, without copying or allocating:
// the chunk data handed over as views into the input, everything else read past. Stricter than
// libcurl's reader, which skips whatever follows the hex digits of a size up to the line end:
// a body this reader takes has one meaning, and a broken framing ends the response instead of
// being read as data or as the next response. The rows of tests/transport/chunked_reader_test.cpp
// and the fuzz target fuzz_chunked_reader (against a plain model) pin each rule below.
//
// What it takes:
// - chunk-size: one or more hex digits (either case), no sign, no "0x", no blank before it;
//   leading zeros are fine; a size above 2^63 - 1 is Invalid.
// - extensions: ";name" or ";name=value", the name a token, the value a token or a quoted
//   string; blanks (space, tab) are taken before and after the ";" and around the "=", as the
//   grammar's BWS allows, but never before the line end. They are checked and read past.
// - line ends: CRLF, or a bare LF, as the head reader takes them (RFC 9112 §2.2 lets a
//   recipient take a bare LF). The same holds for the end of each chunk's data: anything but
//   CRLF or LF there is Invalid. Outside chunk data, a CR not right before an LF is Invalid.
// - the chunk-size line, extensions and line end included, is at most MAX_LINE bytes.
// - after the last chunk ("0"), the trailer section: lines read past up to the empty line that
//   ends the body, never taken as header fields and never handed over; the whole section, its
//   empty line included, is at most the head's bound (HeadReader::MAX_HEAD), which bounds each
//   of its lines too (nothing of them is kept).
//
// One reader serves one body at a time; it is not for use by two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reads a chunked body as it arrives, in pieces of any size: chunk sizes in hex (checked for
// overflow), chunk extensions and the trailer section read past, never taken as header fields.
class ChunkedReader {
  public:
    enum class Status { More, Done, Invalid };
    struct Step {
        std::size_t consumed = 0;  // bytes of the input used by this step
        std::string_view data;     // chunk data found in this step: a view into the input
        Status status = Status::More;
    };
    // Reads from the input until it has a piece of chunk data to hand over, the body has ended
    // (Done: consumed stops right after the last CRLF (or LF) of the trailer section, so what
    // follows is the next response's or stray), the input is used up (More), or the framing is
    // broken (Invalid). Call again with the rest of the input after a step that consumed bytes.
    //
    // A step with data has status More, and its data ends where consumed ends; a step of status
    // More without data has used the whole input. Invalid: consumed counts the bytes read before
    // the first one that broke the framing. Once Done or Invalid, every call gives that status
    // again with nothing consumed, until Clear.
    Step Read(std::string_view input);
    void Clear();  // ready for a new body
    Status status() const;

    // The longest chunk-size line, extensions and line end included. Extensions carry nothing
    // this side reads, and senders write a few bytes of them at most; a peer that never ends
    // the line must not keep the reader reading it.
    static constexpr std::size_t MAX_LINE = 4 * 1024;

  private:
    // Where the reader stands: in the chunk-size line (its size, its extensions, its line
    // end), in the data and the line end after it, in the trailer section, or at the end. The
    // order counts: the chunk-size line's states come first, the trailer section's after the
    // data's, so that each bound is one comparison.
    enum class State : unsigned char {
        SizeFirst,        // the first hex digit of a size
        Size,             // more hex digits, an extension or the line end
        BeforeSemicolon,  // blanks after the size or a value: more of them, or ";"
        AfterSemicolon,   // blanks after ";": more of them, or a name
        Name,             // an extension's name
        AfterName,        // blanks after a name: more of them, "=" or ";"
        AfterEquals,      // blanks after "=": more of them, or a value
        Token,            // a value as a token
        Quoted,           // inside a quoted value
        QuotedPair,       // the byte after a backslash in a quoted value
        AfterQuoted,      // a quoted value has ended
        SizeLineLf,       // a CR ended the chunk-size line: its LF
        Data,             // chunk data: remaining_ bytes to come
        DataEnd,          // the line end after the data
        DataEndLf,        // a CR after the data: its LF
        TrailerStart,     // the start of a trailer line, or the empty line that ends the body
        TrailerLine,      // inside a trailer line
        TrailerLineLf,    // a CR in a trailer line: its LF
        LastLf,           // a CR started the empty line: its LF
        Done,
        Invalid,
    };

    bool Take(char c);
    bool TakeAfterItem(char c, State afterBlanks, bool lineMayEnd);
    void EndSizeLine();

    // The largest chunk size taken: what fits in 63 bits.
    static constexpr std::uint64_t MAX_SIZE = 0x7fffffffffffffff;

    State state_ = State::SizeFirst;
    std::uint64_t remaining_ = 0;  // the chunk size as read, then the data still to come
    std::size_t bytes_ = 0;        // of the chunk-size line, or of the trailer section
};
