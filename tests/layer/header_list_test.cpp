// The header list a request hands libcurl: the linked form the layer uses against the plain
// list of copies, over requests with and without a body, with lines that replace the session's
// defaults, and with more lines than the linked form holds in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "header_list.h"

namespace {

std::vector<std::string> Lines(const curl_slist* list) {
    std::vector<std::string> lines;
    for (; list != nullptr; list = list->next) lines.emplace_back(list->data);
    return lines;
}

struct ListCase {
    const char* name;
    std::wstring lines;
    bool withBody;
    std::vector<std::string> expected;  // empty: checked against the plain form only
};

std::wstring ManyLines(int count) {
    std::wstring text;
    for (int i = 0; i < count; ++i) text += L"X-" + std::to_wstring(i) + L": v\r\n";
    return text;
}

TEST(HeaderList, LinkedFormGivesThePlainFormsLines) {
    const std::vector<ListCase> cases = {
        {"no lines, no body", L"", false, {"Accept:", "User-Agent: agent/1"}},
        {"no lines, a body",
         L"",
         true,
         {"Accept:", "Expect:", "Content-Type:", "User-Agent: agent/1"}},
        {"own agent and accept",
         L"User-Agent: mine\r\naccept: */*\r\n",
         true,
         {"User-Agent: mine", "accept: */*", "Expect:", "Content-Type:"}},
        {"own content type",
         L"Content-Type: text/plain\r\nA: 1\r\n",
         true,
         {"Content-Type: text/plain", "A: 1", "Accept:", "Expect:", "User-Agent: agent/1"}},
        {"more lines than held in place", ManyLines(40), true, {}},
    };
    const SessionPool pool("agent/1");
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderBlock headers;
        ASSERT_EQ(headers.Add(c.lines.c_str(), c.lines.size()), 0u);
        LinkedHeaderList linked;
        curl_slist* copied = CopyHeaderList(headers, c.withBody, pool);
        const std::vector<std::string> linkedLines = Lines(linked.Link(headers, c.withBody, pool));
        EXPECT_EQ(linkedLines, Lines(copied));
        curl_slist_free_all(copied);
        if (!c.expected.empty()) {
            EXPECT_EQ(linkedLines, c.expected);
        } else {
            EXPECT_EQ(linkedLines.size(), 44u);
        }
    }
}

}  // namespace
