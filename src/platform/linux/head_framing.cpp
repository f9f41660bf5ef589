#include "head_framing.h"

#include "text/header_text.h"

namespace {

constexpr std::string_view CONTENT_LENGTH = "Content-Length";
// The largest length a body can have: 2^63 - 1.
constexpr std::string_view MAX_LENGTH_DIGITS = "9223372036854775807";

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

void HeadFraming::Look(std::string_view line) {
    if (line.substr(0, 5) == "HTTP/") {
        first_.clear();
        seen_ = conflicting_ = unreadable_ = false;
        return;
    }
    // A line that starts with a blank continues the field before it; one that starts with a
    // line end ends the head.
    if (line.empty() || IsBlankOrLineEnd(line.front())) return;
    // The field looked for is "Content-Length", named from the line's first byte on: a line
    // too short for it, or without its 'C' and the 'L' after "Content-", is passed over here.
    if (line.size() <= CONTENT_LENGTH.size() || FoldAsciiCase(line[0]) != 'c' ||
        FoldAsciiCase(line[8]) != 'l') {
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return;
    std::string_view name = line.substr(0, colon);
    if (IsBlank(name.back())) name = TrimBlanksAndLineEnds(name);
    if (!EqualsIgnoringAsciiCase(name, CONTENT_LENGTH)) return;
    std::string_view value = line.substr(colon + 1);
    bool numbered = false;
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        // Empty elements of a list count for nothing (RFC 9110 §5.6.1).
        const std::string_view element = TrimBlanksAndLineEnds(value.substr(0, comma));
        if (!element.empty()) {
            AddNumber(element);
            numbered = true;
        }
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    if (!numbered) unreadable_ = true;
}

void HeadFraming::AddNumber(std::string_view digits) {
    if (!AllDigits(digits)) {
        unreadable_ = true;
        return;
    }
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // A body's length is counted in 63 bits: a larger number leaves its end unknown.
    if (digits.size() > MAX_LENGTH_DIGITS.size() ||
        (digits.size() == MAX_LENGTH_DIGITS.size() && digits > MAX_LENGTH_DIGITS)) {
        unreadable_ = true;
    }
    if (!seen_) {
        first_.assign(digits);
        seen_ = true;
    } else if (digits != first_) {
        conflicting_ = true;
    }
}

std::uint64_t HeadFraming::length() const {
    std::uint64_t value = 0;
    for (char c : first_) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}
