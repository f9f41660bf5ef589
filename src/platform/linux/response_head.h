// The status and header fields of a response, gathered from the header lines libcurl hands
// over. Interim (1xx) blocks are dropped; the first block with a final status is kept, and
// anything after it (trailers) is ignored.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "winhttp_api.h"

class ResponseHead {
  public:
    // One line as it arrived, line ending included.
    void AddLine(std::string_view line);

    // True once the blank line that ends the final header block has arrived.
    bool complete() const { return complete_; }
    // The numeric status of the final response; 0 when its status line held none.
    DWORD status() const { return status_; }
    // The value of the index-th field of that name (ASCII case ignored), or null.
    const std::string* Find(std::string_view name, DWORD index) const;

  private:
    bool complete_ = false;
    DWORD status_ = 0;
    std::vector<std::pair<std::string, std::string>> fields_;
};
