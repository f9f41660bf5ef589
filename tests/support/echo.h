// What the test server's /echo route answers: the request as it arrived, parsed.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vhtest {

// A request as /echo returned it.
struct EchoedRequest {
    std::string requestLine;
    std::vector<std::pair<std::string, std::string>> headers;  // in order, as received
    std::string body;

    // Every value of the header named name (letter case ignored).
    std::vector<std::string> All(const std::string& name) const;
    // The value when the header came exactly once, else nothing.
    std::optional<std::string> Only(const std::string& name) const;
    // The position of the header in the list, or -1.
    int IndexOf(const std::string& name) const;
};

// Fails the test when body is not an echoed request (no empty line after the head).
EchoedRequest ParseEcho(const std::string& body);

}  // namespace vhtest
