// Request header text as callers hand it over: split into lines, checked line by line, and
// kept in the form libcurl sends, so that nothing is rebuilt when the request goes out.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "winhttp_api.h"

// Header names the transfer supplies a default for unless the caller set one.
enum KnownHeader : unsigned {
    KNOWN_ACCEPT = 1u << 0,
    KNOWN_EXPECT = 1u << 1,
    KNOWN_CONTENT_TYPE = 1u << 2,
    KNOWN_USER_AGENT = 1u << 3,
};

// The request's header lines, one after another, each zero-terminated: "Name: value", or
// "Name;" for an empty value (libcurl's way of sending a header without a value). Values are
// UTF-8 without leading and trailing spaces and tabs.
class HeaderBlock {
  public:
    // Splits length units of text (a mix of CR and LF ends a line; empty lines are skipped)
    // and checks that each line is "Name: value": a non-empty token name, a colon, and a value
    // without control characters other than tab. Appends the lines and returns 0, or returns
    // ERROR_WINHTTP_INVALID_HEADER and appends nothing when any line is malformed.
    DWORD Add(const wchar_t* text, std::size_t length);

    // The lines, each followed by its zero.
    std::string_view text() const { return std::string_view(data_.get(), size_); }
    std::size_t count() const { return count_; }
    // True when a line of that name (ASCII case ignored) was added.
    bool Has(KnownHeader name) const { return (known_ & name) != 0; }

  private:
#if defined(__SSE2__)
    bool AddOneLine(const wchar_t* text, std::size_t length, DWORD& result);
#endif
    template <typename Unit>
    DWORD AddUnits(const Unit* text, std::size_t length, bool& needsUtf8);

    // Room for at least extra more bytes after the lines; where they go.
    char* Room(std::size_t extra) {
        return capacity_ - size_ >= extra ? data_.get() + size_ : Grow(extra);
    }
    char* Grow(std::size_t extra);

    // Written straight through a pointer, with no zero-filling first: a plain buffer.
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t count_ = 0;
    unsigned known_ = 0;
};
