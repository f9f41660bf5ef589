#include "response_head.h"

#include "text.h"

namespace {

// Room made for the fields at the status line: a usual head fits without being moved.
constexpr std::size_t TYPICAL_FIELDS = 16;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// "HTTP/1.1 200 OK": the three digits after the first space, or 0.
DWORD StatusOf(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return 0;
    DWORD status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        status = status * 10 + static_cast<DWORD>(line[i] - '0');
    }
    return status;
}

}  // namespace

void ResponseHead::AddLine(std::string_view line) {
    if (complete_ || line.empty()) return;
    if (line.substr(0, 5) == "HTTP/") {
        status_ = StatusOf(line);
        fields_.clear();
        fields_.reserve(TYPICAL_FIELDS);
        return;
    }
    if (line.front() == '\r' || line.front() == '\n') {
        // The line that ends a block. libcurl takes any line that starts with CR or LF as
        // that line ("\r\r\n" too) and hands on the body after it: so must we, or the head
        // would never be complete while the transfer waits for its body to be read.
        // 1xx blocks (100 Continue and the like) come before the real response.
        if (status_ >= 200 || status_ == 0) complete_ = true;
        return;
    }
    if (IsBlank(line.front())) {
        // A folded continuation of the previous field's value.
        if (!fields_.empty()) {
            std::string& value = fields_.back().second;
            const std::string_view more = Trim(line);
            if (!more.empty()) value.append(value.empty() ? "" : " ").append(more);
        }
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    fields_.emplace_back(std::string(Trim(line.substr(0, colon))),
                         std::string(Trim(line.substr(colon + 1))));
}

const std::string* ResponseHead::Find(std::string_view name, DWORD index) const {
    for (const auto& field : fields_) {
        if (EqualsIgnoringCase(field.first, name) && index-- == 0) return &field.second;
    }
    return nullptr;
}
