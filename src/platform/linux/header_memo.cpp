/*
 * Header text is remembered by its position in a request together with its parsed lines, so the
 * same text at the same position is appended without another parse. A slot lends the memo out by
 * atomic exchange, so one memo never has two users.
 */
#include "header_memo.h"

#include <cwchar>
#include <new>

DWORD HeaderMemo::Add(HeaderBlock& block, std::size_t position, const wchar_t* text,
                      std::size_t length) {
    if (position < entries_.size()) {
        const Entry& entry = entries_[position];
        if (entry.text.size() == length && std::wmemcmp(entry.text.data(), text, length) == 0) {
            block.Append(entry.lines);
            return ERROR_SUCCESS;
        }
    }
    // Text too long or too far back is parsed but not kept, which bounds the memo.
    if (length > MOST_UNITS || position >= MOST_ENTRIES) return block.Add(text, length);
    HeaderLines lines;
    const DWORD result = block.Add(text, length, lines);
    // A refused text is refused again the plain way: only accepted ones are kept.
    if (result != ERROR_SUCCESS) return result;
    try {
        if (position >= entries_.size()) entries_.resize(position + 1);
        Entry& entry = entries_[position];
        entry.text.assign(text, length);
        entry.lines = std::move(lines);
    } catch (const std::bad_alloc&) {
        // Nothing is remembered; the lines are in the block all the same.
        entries_.clear();
    }
    return result;
}

HeaderMemoSlot::~HeaderMemoSlot() {
    delete memo_.exchange(nullptr);
}

std::unique_ptr<HeaderMemo> HeaderMemoSlot::Take() {
    HeaderMemo* memo = memo_.exchange(nullptr, std::memory_order_acquire);
    // Null when another holder has the memo or none exists yet: the caller then gets an empty one,
    // or null if allocation fails.
    return std::unique_ptr<HeaderMemo>(memo != nullptr ? memo : new (std::nothrow) HeaderMemo());
}

void HeaderMemoSlot::Give(std::unique_ptr<HeaderMemo> memo) {
    // A memo given back meanwhile by another holder is replaced and deleted.
    delete memo_.exchange(memo.release(), std::memory_order_acq_rel);
}
