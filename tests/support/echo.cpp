/*
 * Splits the text of an echoed request into its request line, headers and body, and finds headers
 * by name. ParseEcho fills the struct in one pass; the lookups then scan the header list and fold
 * both names to lower case. Repeated headers stay separate entries in order of arrival, so a test
 * can see duplicates and compare positions.
 */
#include "echo.h"

#include <gtest/gtest.h>

#include "texts.h"

namespace vhtest {

std::vector<std::string> EchoedRequest::All(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (Lower(key) == Lower(name)) values.push_back(value);
    }
    return values;
}

// Built on All: a header that came twice gives nothing, just as an absent one does.
std::optional<std::string> EchoedRequest::Only(const std::string& name) const {
    const std::vector<std::string> values = All(name);
    if (values.size() != 1) return std::nullopt;
    return values[0];
}

int EchoedRequest::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (Lower(headers[i].first) == Lower(name)) return static_cast<int>(i);
    }
    return -1;
}

EchoedRequest ParseEcho(const std::string& body) {
    EchoedRequest echoed;
    const std::size_t end = body.find("\r\n\r\n");
    if (end == std::string::npos) {
        ADD_FAILURE() << "not an echoed request: " << body.substr(0, 200);
        return echoed;
    }
    echoed.body = body.substr(end + 4);
    std::size_t start = 0;
    bool first = true;
    while (start < end) {
        std::size_t lineEnd = body.find("\r\n", start);
        if (lineEnd == std::string::npos || lineEnd > end) lineEnd = end;
        const std::string line = body.substr(start, lineEnd - start);
        if (first) {
            echoed.requestLine = line;
            first = false;
        } else {
            const std::size_t colon = line.find(':');
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            // A line without a colon becomes a header whose name is the whole line, since
            // substr(0, npos) takes everything, and whose value is empty.
            echoed.headers.emplace_back(line.substr(0, colon), value);
        }
        // After the last header lineEnd equals end, so start becomes end + 2 and the loop stops
        // before the body.
        start = lineEnd + 2;
    }
    return echoed;
}

}  // namespace vhtest
