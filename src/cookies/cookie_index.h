// Where the first pair of each cookie name stands in a list, found by a hash of the name with
// ASCII letter case folded, so that a merge into a long list need not walk the list for every
// Set-Cookie value. It keeps positions only; the names stay in the list.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "cookies/cookie_pair.h"

class CookieNameIndex {
  public:
    static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

    // False until Build; Reset makes it false again. Only a ready index answers.
    bool ready() const { return ready_; }
    // Indexes the first pair of each name in pairs. Throws when memory runs out, leaving the
    // index not ready.
    void Build(const std::vector<CookiePair>& pairs);
    // Forgets the list and frees the table, without allocating.
    void Reset() noexcept;

    // The position of the first pair whose name equals name ignoring ASCII case, or
    // NOT_FOUND. pairs is the list the index was built for.
    std::size_t Find(const std::vector<CookiePair>& pairs, std::wstring_view name) const;
    // Room for count pairs, so that Insert cannot fail. Throws when memory runs out, leaving
    // the index as it was.
    void Reserve(const std::vector<CookiePair>& pairs, std::size_t count);
    // Indexes the pair at position at, whose name the index does not hold yet; Reserve has made
    // room for it.
    void Insert(const std::vector<CookiePair>& pairs, std::size_t at) noexcept;

  private:
    void Place(const std::vector<CookiePair>& pairs, std::size_t at) noexcept;

    // Open addressing with linear probing: each slot holds a position plus one, 0 when empty.
    // The table is a power of two at least twice the number of positions held.
    std::vector<std::size_t> slots_;
    bool ready_ = false;
};
