// Whether a response head tells the length of its body in one way only. Content-Length may be
// repeated (on several lines, or as a list) when every number is the same; differing numbers
// leave the end of the body unknown, so the response cannot be read and its connection cannot
// carry another one (RFC 9112 §6.3).
#pragma once

#include <string>
#include <string_view>

class LengthFraming {
  public:
    // One line of the head as it arrived, line ending included; a status line starts a new
    // block (an interim response's fields say nothing of the final one's body).
    void AddLine(std::string_view line);
    // True once two Content-Length numbers of the block differ.
    bool conflicting() const { return conflicting_; }

  private:
    void AddNumber(std::string_view digits);

    std::string first_;  // the first number of the block, without leading zeros
    bool seen_ = false;
    bool conflicting_ = false;
};
