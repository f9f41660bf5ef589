// A session's request header lines, remembered from its last request: a request that hands
// over the same text at the same place (the fixed header set of every request) gets the lines
// made from it last time instead of having them checked and narrowed again.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "header_lines.h"

class HeaderMemo {
  public:
    // What block.Add(text, length) does, with the same result and the same lines added. The
    // position is the number of header texts the request handed over before this one: a text
    // equal to the one handed over at that position last time is taken from the memo.
    DWORD Add(HeaderBlock& block, std::size_t position, const wchar_t* text, std::size_t length);

  private:
    // A longer text (a cookie line, say) goes the plain way and is not kept.
    static constexpr std::size_t MOST_UNITS = 256;
    static constexpr std::size_t MOST_ENTRIES = 16;

    struct Entry {
        std::wstring text;  // as handed over
        HeaderLines lines;  // what HeaderBlock::Add made of it
    };
    std::vector<Entry> entries_;
};

// The one memo of a session, lent to one request at a time. A request that finds it lent
// out starts a memo of its own; the memo given back last is the one kept.
class HeaderMemoSlot {
  public:
    HeaderMemoSlot() = default;
    ~HeaderMemoSlot();
    HeaderMemoSlot(const HeaderMemoSlot&) = delete;
    HeaderMemoSlot& operator=(const HeaderMemoSlot&) = delete;

    // The session's memo, or a new empty one; null when out of memory.
    std::unique_ptr<HeaderMemo> Take();
    void Give(std::unique_ptr<HeaderMemo> memo);

  private:
    std::atomic<HeaderMemo*> memo_{nullptr};
};
