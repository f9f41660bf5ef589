#include "head_reader.h"

#include "text/header_text.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "HTTP/1.1 200 OK": the three digits after the first space, or 0 when they are not three
// digits ("1000", "20").
std::uint32_t StatusOf(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return 0;
    std::uint32_t status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (!IsDigit(line[i])) return 0;
        status = status * 10 + static_cast<std::uint32_t>(line[i] - '0');
    }
    return line.size() > space + 4 && IsDigit(line[space + 4]) ? 0 : status;
}

bool IsInterim(std::uint32_t status) {
    return status >= 100 && status < 200 && status != HeadReader::SWITCHING_PROTOCOLS;
}

// A final status whose response may have a body: a Transfer-Encoding of no other is read.
bool MayHaveBody(std::uint32_t status) {
    return status >= 200 && status != 204 && status != 304;
}

}  // namespace

void HeadReader::Clear() {
    complete_ = overflowed_ = invalid_ = false;
    headBytes_ = 0;
    StartBlock(std::string_view());
}

void HeadReader::StartBlock(std::string_view statusLine) {
    status_ = StatusOf(statusLine);
    framing_ = HeadFraming();
    last_ = Field::None;
    locationSeen_ = false;
    location_.clear();
    for (std::size_t i = 0; i < cookieCount_; ++i) cookies_[i].clear();
    cookieCount_ = 0;
    codings_.clear();
    transferValues_.clear();
    transfer_ = TransferCodings();
    http10_ = statusLine.substr(0, 9) == "HTTP/1.0 ";
    close_ = keepAlive_ = false;
}

bool HeadReader::mayHaveBody() const {
    return MayHaveBody(status_);
}

void HeadReader::ReadConnection(std::string_view value) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        const std::string_view option = TrimBlanksAndLineEnds(value.substr(0, comma));
        value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
        if (EqualsIgnoringAsciiCase(option, "close")) close_ = true;
        if (EqualsIgnoringAsciiCase(option, "keep-alive")) keepAlive_ = true;
    }
}

HeadReader::LineResult HeadReader::AddLine(std::string_view line) {
    if (complete_ || line.empty()) return LineResult::More;  // trailers say nothing here
    headBytes_ += line.size();
    if (headBytes_ > MAX_HEAD) {
        overflowed_ = true;
        return LineResult::Refused;
    }
    if (line.substr(0, 5) == "HTTP/") {
        StartBlock(line);
        // No status this side can answer with, or one of a class HTTP does not have.
        if (status_ < 100) {
            invalid_ = true;
            return LineResult::Refused;
        }
        return LineResult::More;
    }
    if (line.front() == '\r' || line.front() == '\n') {
        // Any line that starts with CR or LF ends a block ("\r\r\n" too), and the body
        // follows it.
        if (IsInterim(status_)) return LineResult::More;
        if (!EndBlock()) {
            invalid_ = true;
            return LineResult::Refused;
        }
        complete_ = true;
        return LineResult::Complete;
    }
    if (IsBlank(line.front())) {
        Fold(line);
        return LineResult::More;
    }
    framing_.AddLine(line);
    if ((framing_.conflicting() || framing_.unreadable()) && !IsInterim(status_)) {
        invalid_ = true;
        return LineResult::Refused;
    }
    AddField(line);
    return LineResult::More;
}

void HeadReader::AddField(std::string_view line) {
    last_ = Field::None;
    // Each name looked for is longer than four bytes, and its first byte tells it from the
    // others: most lines are passed over without looking for their colon.
    if (line.size() < 5) return;
    const auto first = FoldAsciiCase(line[0]);
    if (first != 'l' && first != 's' && first != 'c' && first != 't') return;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = TrimBlanksAndTrailingLineEnds(line.substr(0, colon));
    const std::string_view value = TrimBlanksAndTrailingLineEnds(line.substr(colon + 1));
    if (EqualsIgnoringAsciiCase(name, "Set-Cookie")) {
        if (cookieCount_ == MAX_SET_COOKIE_VALUES) return;  // the first ones count
        cookies_[cookieCount_++].assign(value);
        last_ = Field::SetCookie;
    } else if (EqualsIgnoringAsciiCase(name, "Location")) {
        if (locationSeen_) return;  // the first one counts
        locationSeen_ = true;
        location_.assign(value);
        last_ = Field::Location;
    } else if (EqualsIgnoringAsciiCase(name, "Content-Encoding")) {
        if (!codings_.empty()) codings_ += ',';
        codings_.append(value);
        last_ = Field::ContentEncoding;
    } else if (EqualsIgnoringAsciiCase(name, "Transfer-Encoding")) {
        if (!transferValues_.empty()) transferValues_ += ',';
        transferValues_.append(value);
        last_ = Field::TransferEncoding;
    } else if (EqualsIgnoringAsciiCase(name, "Connection")) {
        ReadConnection(value);
    }
}

bool HeadReader::EndBlock() {
    if (transferValues_.empty() || !MayHaveBody(status_)) return true;
    transfer_ = ReadTransferCodings(transferValues_);
    return transfer_.readable;
}

void HeadReader::Fold(std::string_view line) {
    const std::string_view more = TrimBlanksAndTrailingLineEnds(line);
    std::string* value = nullptr;
    switch (last_) {
        case Field::None:
            return;
        case Field::Location:
            value = &location_;
            break;
        case Field::SetCookie:
            value = &cookies_[cookieCount_ - 1];
            break;
        case Field::ContentEncoding:
            value = &codings_;
            break;
        case Field::TransferEncoding:
            value = &transferValues_;
            break;
    }
    if (more.empty()) return;
    if (!value->empty()) *value += ' ';
    value->append(more);
}
