// How a response head frames its body by Content-Length. The field may be repeated (on several
// lines, or as a list) when every number is the same; differing numbers leave the end of the
// body unknown, so the response cannot be read and its connection cannot carry another one
// (RFC 9112 §6.3). Content codings are the head reader's (HeadReader::codings).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class HeadFraming {
  public:
    // One line of the head as it arrived, line ending included; a status line starts a new
    // block (an interim response's fields say nothing of the final one's body).
    void AddLine(std::string_view line) {
        // Only a status line and a line whose name starts with 'C' can matter: most lines of
        // a head are passed over here, without a call.
        if (!line.empty() && (line.front() == 'H' || (line.front() | 0x20) == 'c')) Look(line);
    }
    // True once two Content-Length numbers of the block differ.
    bool conflicting() const { return conflicting_; }
    // True once a Content-Length of the block is no list of decimal numbers of at most 63 bits
    // ("-5", "+5", "5x", an empty value, a number too large for any body): its body's end is
    // unknown as well.
    bool unreadable() const { return unreadable_; }
    // True when the block gave a Content-Length; length() is its number (checked readable).
    bool lengthGiven() const { return seen_; }
    std::uint64_t length() const;

  private:
    void Look(std::string_view line);
    void AddNumber(std::string_view digits);

    std::string first_;  // the first number of the block, without leading zeros
    bool seen_ = false;
    bool conflicting_ = false;
    bool unreadable_ = false;
};
