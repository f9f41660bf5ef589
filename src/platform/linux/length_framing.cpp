/*
 * Reads a response head line by line and keeps the first Content-Length number to hold later ones
 * against. AddLine picks out the field and splits its value at commas; AddNumber strips leading
 * zeros and compares each piece. A conflict, once found, stays until the next status line clears
 * the state.
 */
#include "length_framing.h"

#include "text.h"

namespace {

constexpr std::string_view CONTENT_LENGTH = "Content-Length";

std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool AllDigits(std::string_view text) {
    // An empty piece is no number, so "5,,5" counts as 5 twice.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

void LengthFraming::AddLine(std::string_view line) {
    if (line.substr(0, 5) == "HTTP/") {
        first_.clear();
        seen_ = false;
        conflicting_ = false;
        return;
    }
    // Most lines are told apart by their length and first letter.
    if (line.size() <= CONTENT_LENGTH.size() || (line.front() | 0x20) != 'c') return;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !EqualsIgnoringCase(TrimBlanks(line.substr(0, colon)), CONTENT_LENGTH)) {
        return;
    }
    std::string_view list = line.substr(colon + 1);
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        // Without a comma this takes the whole rest, and the trim drops the line ending.
        AddNumber(TrimBlanks(list.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

void LengthFraming::AddNumber(std::string_view digits) {
    // What is not a number at all is libcurl's to refuse.
    if (!AllDigits(digits)) return;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // Compared as text, so a number of any length cannot overflow: "007" and "7" agree, "7" and
    // "70" conflict.
    if (!seen_) {
        first_.assign(digits);
        seen_ = true;
    } else if (digits != first_) {
        conflicting_ = true;
    }
}
