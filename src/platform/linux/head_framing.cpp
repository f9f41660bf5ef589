#include "head_framing.h"

#include "text.h"

namespace {

constexpr std::string_view CONTENT_LENGTH = "Content-Length";
constexpr std::string_view CONTENT_ENCODING = "Content-Encoding";

std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The field's name as servers write it, or in any other case.
bool IsName(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() && (name == wanted || EqualsIgnoringCase(name, wanted));
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

void HeadFraming::AddLine(std::string_view line) {
    if (line.substr(0, 5) == "HTTP/") {
        first_.clear();
        seen_ = conflicting_ = coded_ = false;
        return;
    }
    // Most lines are told apart by their first letter, the rest by the length of their name.
    if (line.size() <= CONTENT_LENGTH.size() || (line.front() | 0x20) != 'c') return;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view name = line.substr(0, colon);
    if (name.back() == ' ' || name.back() == '\t') name = TrimBlanks(name);
    if (IsName(name, CONTENT_ENCODING)) {
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        if (!value.empty() && !EqualsIgnoringCase(value, "identity")) coded_ = true;
        return;
    }
    if (!IsName(name, CONTENT_LENGTH)) return;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        AddNumber(TrimBlanks(value.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
}

void HeadFraming::AddNumber(std::string_view digits) {
    // What is not a number at all is libcurl's to refuse.
    if (!AllDigits(digits)) return;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (!seen_) {
        first_.assign(digits);
        seen_ = true;
    } else if (digits != first_) {
        conflicting_ = true;
    }
}
