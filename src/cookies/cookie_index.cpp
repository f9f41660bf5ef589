/*
 * Answers where a name's first pair stands by probing a table of positions, reading the names
 * themselves from the caller's list. Find and Place start from the same hash and step alike, so a
 * placed name is met again before any empty slot. Removing, reordering or renaming pairs would
 * break that, and calls for Reset and a new Build.
 */
#include "cookies/cookie_index.h"

#include <cstdint>
#include <utility>

#include "text/header_text.h"

namespace {

constexpr std::size_t SMALLEST_TABLE = 16;

// FNV-1a over the folded units, so that names equal ignoring ASCII case hash alike.
std::size_t HashOfName(std::wstring_view name) {
    std::uint32_t hash = 2166136261u;
    for (const wchar_t unit : name) hash = (hash ^ FoldAsciiCase(unit)) * 16777619u;
    return hash;
}

// Half the table must cover count: 8 pairs fit in 16 slots, 9 take 32.
std::size_t TableFor(std::size_t count) {
    std::size_t size = SMALLEST_TABLE;
    while (size / 2 < count) size *= 2;
    return size;
}

}  // namespace

void CookieNameIndex::Reset() noexcept {
    std::vector<std::size_t>().swap(slots_);
    ready_ = false;
}

void CookieNameIndex::Build(const std::vector<CookiePair>& pairs) {
    Reset();
    slots_.assign(TableFor(pairs.size()), 0);
    for (std::size_t at = 0; at < pairs.size(); ++at) {
        // A later pair with a name already held is skipped, so the first one keeps answering.
        if (Find(pairs, pairs[at].name) == NOT_FOUND) Place(pairs, at);
    }
    ready_ = true;
}

std::size_t CookieNameIndex::Find(const std::vector<CookiePair>& pairs,
                                  std::wstring_view name) const {
    if (slots_.empty()) return NOT_FOUND;
    const std::size_t mask = slots_.size() - 1;
    // Ends because at least half the slots are empty. The mask wraps the step because the size is
    // a power of two.
    for (std::size_t slot = HashOfName(name) & mask;; slot = (slot + 1) & mask) {
        const std::size_t held = slots_[slot];
        if (held == 0) return NOT_FOUND;
        if (EqualsIgnoringAsciiCase(std::wstring_view(pairs[held - 1].name), name)) {
            return held - 1;
        }
    }
}

void CookieNameIndex::Reserve(const std::vector<CookiePair>& pairs, std::size_t count) {
    if (slots_.size() / 2 >= count) return;
    // Allocated before the swap, so a throw leaves slots_ untouched.
    std::vector<std::size_t> old(TableFor(count), 0);
    old.swap(slots_);
    // Every position held before goes into the larger table; none of their names repeat.
    for (const std::size_t held : old) {
        if (held != 0) Place(pairs, held - 1);
    }
}

void CookieNameIndex::Insert(const std::vector<CookiePair>& pairs, std::size_t at) noexcept {
    Place(pairs, at);
}

void CookieNameIndex::Place(const std::vector<CookiePair>& pairs, std::size_t at) noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = HashOfName(pairs[at].name) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = at + 1;
}
