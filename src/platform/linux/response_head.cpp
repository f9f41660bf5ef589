#include "response_head.h"

#include <algorithm>

#include "text/header_text.h"

namespace {

// The fields queries ask for, as their place among the kept ones; -1 for the rest, which
// is not stored.
int KindOf(std::string_view name) {
    switch (name.size()) {
        case 8:
            return EqualsIgnoringAsciiCase(name, "Location") ? static_cast<int>(HeadField::Location)
                                                             : -1;
        case 10:
            return EqualsIgnoringAsciiCase(name, "Set-Cookie")
                       ? static_cast<int>(HeadField::SetCookie)
                       : -1;
        case 14:
            return EqualsIgnoringAsciiCase(name, "Content-Length")
                       ? static_cast<int>(HeadField::ContentLength)
                       : -1;
        case 16:
            return EqualsIgnoringAsciiCase(name, "Content-Encoding")
                       ? static_cast<int>(HeadField::ContentEncoding)
                       : -1;
        default:
            return -1;
    }
}

// False for a line that cannot start with any name KindOf knows: each of them is longer
// than four bytes, and their first and fourth bytes tell them from the usual others.
bool MayNameKeptField(std::string_view line) {
    if (line.size() < 5) return false;
    const auto first = FoldAsciiCase(line[0]);
    const auto fourth = FoldAsciiCase(line[3]);
    return (first == 'l' && fourth == 'a') || (first == 's' && fourth == '-') ||
           (first == 'c' && fourth == 't');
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

void ResponseHead::Look(std::string_view line) {
    if (complete_ || line.empty()) return;
    if (line.substr(0, 5) == "HTTP/") {
        status_ = StatusOf(line);
        firstsKept_ = 0;
        for (std::vector<Field>& fields : more_) fields.clear();
        text_.clear();
        lastKind_ = NOT_KEPT;
        return;
    }
    if (line.front() == '\r' || line.front() == '\n') {
        // The line that ends a block. libcurl takes any line that starts with CR or LF as
        // that line ("\r\r\n" too) and hands on the body after it: so must we, or the head
        // would never be complete while the transfer waits for its body to be read.
        // 1xx blocks (100 Continue and the like) come before the real response. A 101 is
        // final: the layer never asks to switch protocols, and nothing of another protocol
        // is a response to read.
        if (status_ >= 200 || status_ == 0 || status_ == 101) complete_ = true;
        return;
    }
    if (IsBlank(line.front())) {
        // A folded continuation of the previous field's value.
        // The last field's value ends the text, so it grows in place.
        const std::string_view more = TrimBlanksAndTrailingLineEnds(line);
        if (lastKind_ != NOT_KEPT && !more.empty()) {
            Field& field = Last(lastKind_);
            if (field.valueLength > 0) {
                text_ += ' ';
                ++field.valueLength;
            }
            text_.append(more);
            field.valueLength += more.size();
        }
        return;
    }
    // A line that cannot name a kept field needs no look when no kept field is open (see
    // KindOf): it would end none.
    if (lastKind_ == NOT_KEPT && !MayNameKeptField(line)) return;
    // A field line ends the one before it; a line without a colon is passed over.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const int kind = KindOf(TrimBlanksAndTrailingLineEnds(line.substr(0, colon)));
    lastKind_ = NOT_KEPT;
    if (kind == NOT_KEPT) return;
    const bool firstKept = (firstsKept_ & (1u << kind)) != 0;
    std::vector<Field>& more = more_[kind];
    const std::string_view value = TrimBlanksAndTrailingLineEnds(line.substr(colon + 1));
    // Room first, so that a failure leaves both as they were; grown by doubling, as a head
    // may carry many cookies.
    if (firstKept && more.size() == more.capacity()) more.reserve(2 * more.size() + 4);
    const std::size_t needed = text_.size() + value.size();
    if (needed > text_.capacity()) text_.reserve(std::max(needed, 2 * text_.capacity()));
    const Field field{static_cast<std::uint32_t>(text_.size()),
                      static_cast<std::uint32_t>(value.size())};
    if (firstKept) {
        more.push_back(field);
    } else {
        firsts_[kind] = field;
        firstsKept_ |= static_cast<std::uint8_t>(1u << kind);
    }
    text_.append(value);
    lastKind_ = kind;
}

bool ResponseHead::Find(std::string_view name, DWORD index, std::string_view& value) const {
    const int kind = KindOf(name);
    return kind != NOT_KEPT && Find(static_cast<HeadField>(kind), index, value);
}

bool ResponseHead::Find(HeadField field, DWORD index, std::string_view& value) const {
    const int kind = static_cast<int>(field);
    if ((firstsKept_ & (1u << kind)) == 0 || index > more_[kind].size()) return false;
    const Field& found = index == 0 ? firsts_[kind] : more_[kind][index - 1];
    value = std::string_view(text_).substr(found.value, found.valueLength);
    return true;
}
