// The header lines a request hands libcurl (CURLOPT_HTTPHEADER): the request's own lines, then
// the session's default line for each known header the request does not set.
#pragma once

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "header_lines.h"
#include "session_pool.h"

// Calls visit(line) for each line, in the order they go out.
template <typename Visit>
void ForEachHeaderLine(const HeaderBlock& headers, bool withBody, const SessionPool& pool,
                       Visit visit) {
    const std::string_view text = headers.text();
    for (std::size_t at = 0; at < text.size(); at += std::strlen(text.data() + at) + 1) {
        visit(text.data() + at);
    }
    for (KnownHeader name : {KNOWN_ACCEPT, KNOWN_EXPECT, KNOWN_CONTENT_TYPE, KNOWN_USER_AGENT}) {
        if (headers.Has(name)) continue;
        // libcurl adds Expect and Content-Type only to a request with a body: the lines that
        // switch them off are left out of the others.
        if (!withBody && (name == KNOWN_EXPECT || name == KNOWN_CONTENT_TYPE)) continue;
        if (const char* line = pool.DefaultLine(name)) visit(line);
    }
}

// The plain form: a list of copies of the lines, made by libcurl, for curl_slist_free_all.
// Null when there are no lines or when libcurl is out of memory.
curl_slist* CopyHeaderList(const HeaderBlock& headers, bool withBody, const SessionPool& pool);

// The form the layer uses: nodes linked to the lines where they stand, in an array that a
// usual request's lines fit, so a request makes no allocation and no copy for its list. It
// saves about 5 900 of a plain GET's 137 000 instructions (4.3 %, callgrind of the 1 KiB GET
// benchmark) against CopyHeaderList, to which a differential test pins it.
class LinkedHeaderList {
  public:
    // The list, null when there are no lines. Valid while this object, the block and the pool
    // live and do not change.
    curl_slist* Link(const HeaderBlock& headers, bool withBody, const SessionPool& pool);

  private:
    // The ten lines of the fixed set, a caller's, a cookie line and the defaults, with two to
    // spare; kept small enough that a request handle comes from the allocator's fast bins.
    static constexpr std::size_t INLINE_NODES = 18;
    curl_slist inline_[INLINE_NODES];
    std::unique_ptr<curl_slist[]> more_;
};
