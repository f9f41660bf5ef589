// The header lines of one request: the fixed set of a desktop browser's same-origin page
// request, then the caller's line, then the Cookie line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/seam.h"
#include "request/url_limits.h"

class HeaderSet {
  public:
    // Room for the ten fixed lines, the caller's line and the Cookie line.
    static constexpr std::size_t MAX_LINES = 12;

    // The ten fixed lines, in order. Origin and Referer name the request's origin: scheme,
    // host and the port when it is not the scheme's own, as a browser writes them. host holds
    // at most HOST_NAME_CAPACITY - 1 characters.
    HeaderSet(bool secure, const wchar_t* host, std::size_t hostLength, std::uint16_t port);
    HeaderSet(const HeaderSet&) = delete;
    HeaderSet& operator=(const HeaderSet&) = delete;

    // Adds one zero-terminated line as it stands, after those added before.
    void Add(const wchar_t* text, std::size_t length);

    const HeaderLine* lines() const { return lines_; }
    std::size_t count() const { return count_; }

  private:
    // "Referer: https://" + host + ":65535/\r\n" with room to spare.
    static constexpr std::size_t LINE_CAPACITY = HOST_NAME_CAPACITY + 32;

    wchar_t origin_[LINE_CAPACITY];
    wchar_t referer_[LINE_CAPACITY];
    HeaderLine lines_[MAX_LINES];
    std::size_t count_ = 0;
};
