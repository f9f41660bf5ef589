/*
 * Both functions walk the same lines in the same order: one has libcurl copy each into a list the
 * caller frees, the other links nodes the object owns to the existing text.
 */
#include "header_list.h"

curl_slist* CopyHeaderList(const HeaderBlock& headers, bool withBody, const SessionPool& pool) {
    curl_slist* list = nullptr;
    bool failed = false;
    ForEachHeaderLine(headers, withBody, pool, [&](const char* line) {
        if (failed) return;
        curl_slist* longer = curl_slist_append(list, line);
        // A failed append leaves the old list intact, so it stays in list to be freed below.
        if (longer == nullptr) {
            failed = true;
            return;
        }
        list = longer;
    });
    if (!failed) return list;
    curl_slist_free_all(list);
    return nullptr;
}

curl_slist* LinkedHeaderList::Link(const HeaderBlock& headers, bool withBody,
                                   const SessionPool& pool) {
    // One node for each default name the walk may add: 14 own lines still fit the 18 inline nodes,
    // 15 take an array of 19.
    constexpr std::size_t MOST_DEFAULTS = 4;
    curl_slist* nodes = inline_;
    if (headers.count() + MOST_DEFAULTS > INLINE_NODES) {
        more_ = std::make_unique<curl_slist[]>(headers.count() + MOST_DEFAULTS);
        nodes = more_.get();
    }
    std::size_t count = 0;
    // libcurl only reads the lines.
    ForEachHeaderLine(headers, withBody, pool, [&](const char* line) {
        nodes[count].data = const_cast<char*>(line);
        nodes[count].next = nullptr;
        if (count > 0) nodes[count - 1].next = &nodes[count];
        ++count;
    });
    return count > 0 ? nodes : nullptr;
}
