#include "chunked_reader.h"

#include <algorithm>

#include "head_reader.h"
#include "text/header_text.h"

namespace {

// The value of a hex digit, or -1.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A byte of a quoted string as it stands (qdtext): tab, space and the visible characters but
// the quote and the backslash, and bytes from 0x80 up.
bool IsQuotedText(char c) {
    const std::uint32_t value = UnitValue(c);
    return value == '\t' || value == ' ' || value == 0x21 || (value >= 0x23 && value <= 0x5B) ||
           (value >= 0x5D && value <= 0x7E) || value >= 0x80;
}

// A byte a backslash may quote: tab, space, the visible characters and bytes from 0x80 up.
bool IsQuotable(char c) {
    const std::uint32_t value = UnitValue(c);
    return value == '\t' || (value >= 0x20 && value <= 0x7E) || value >= 0x80;
}

}  // namespace

void ChunkedReader::Clear() {
    state_ = State::SizeFirst;
    remaining_ = 0;
    bytes_ = 0;
}

ChunkedReader::Status ChunkedReader::status() const {
    if (state_ == State::Done) return Status::Done;
    if (state_ == State::Invalid) return Status::Invalid;
    return Status::More;
}

ChunkedReader::Step ChunkedReader::Read(std::string_view input) {
    Step step;
    step.status = status();
    if (step.status != Status::More) return step;
    for (std::size_t at = 0; at < input.size();) {
        if (state_ == State::Data) {
            // The hot path: as much of the chunk's data as the input holds, in one piece.
            const auto take =
                static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, input.size() - at));
            step.data = input.substr(at, take);
            remaining_ -= take;
            if (remaining_ == 0) state_ = State::DataEnd;
            step.consumed = at + take;
            return step;
        }
        if (!Take(input[at])) {
            state_ = State::Invalid;
            step.consumed = at;
            step.status = Status::Invalid;
            return step;
        }
        ++at;
        if (state_ == State::Done) {
            step.consumed = at;
            step.status = Status::Done;
            return step;
        }
    }
    step.consumed = input.size();
    return step;
}

// One byte outside chunk data: false when it breaks the framing.
bool ChunkedReader::Take(char c) {
    if (state_ <= State::SizeLineLf && ++bytes_ > MAX_LINE) return false;
    if (state_ >= State::TrailerStart && ++bytes_ > HeadReader::MAX_HEAD) return false;
    switch (state_) {
        case State::SizeFirst:
        case State::Size: {
            const int digit = HexValue(c);
            if (digit >= 0) {
                if (remaining_ > (MAX_SIZE - static_cast<std::uint64_t>(digit)) / 16) return false;
                remaining_ = remaining_ * 16 + static_cast<std::uint64_t>(digit);
                state_ = State::Size;
                return true;
            }
            return state_ == State::Size && TakeAfterItem(c, State::BeforeSemicolon, true);
        }
        case State::BeforeSemicolon:
            return TakeAfterItem(c, State::BeforeSemicolon, false);
        case State::AfterQuoted:
            return TakeAfterItem(c, State::BeforeSemicolon, true);
        case State::AfterSemicolon:
            if (IsBlank(c)) return true;
            if (!IsTokenCharacter(c)) return false;
            state_ = State::Name;
            return true;
        case State::Name:
        case State::AfterName:
            if (state_ == State::Name && IsTokenCharacter(c)) return true;
            if (c == '=') {
                state_ = State::AfterEquals;
                return true;
            }
            return TakeAfterItem(c, State::AfterName, state_ == State::Name);
        case State::AfterEquals:
            if (IsBlank(c)) return true;
            if (c == '"') {
                state_ = State::Quoted;
                return true;
            }
            if (!IsTokenCharacter(c)) return false;
            state_ = State::Token;
            return true;
        case State::Token:
            return IsTokenCharacter(c) || TakeAfterItem(c, State::BeforeSemicolon, true);
        case State::Quoted:
            if (c == '"') {
                state_ = State::AfterQuoted;
            } else if (c == '\\') {
                state_ = State::QuotedPair;
            } else if (!IsQuotedText(c)) {
                return false;
            }
            return true;
        case State::QuotedPair:
            state_ = State::Quoted;
            return IsQuotable(c);
        case State::SizeLineLf:
            if (c != '\n') return false;
            EndSizeLine();
            return true;
        case State::DataEnd:
        case State::DataEndLf:
            if (c == '\r' && state_ == State::DataEnd) {
                state_ = State::DataEndLf;
                return true;
            }
            if (c != '\n') return false;
            state_ = State::SizeFirst;
            bytes_ = 0;
            return true;
        case State::TrailerStart:
        case State::TrailerLine:
            if (c == '\r') {
                state_ = state_ == State::TrailerStart ? State::LastLf : State::TrailerLineLf;
            } else if (c == '\n') {
                state_ = state_ == State::TrailerStart ? State::Done : State::TrailerStart;
            } else {
                state_ = State::TrailerLine;
            }
            return true;
        case State::TrailerLineLf:
        case State::LastLf:
            if (c != '\n') return false;
            state_ = state_ == State::LastLf ? State::Done : State::TrailerStart;
            return true;
        case State::Data:
        case State::Done:
        case State::Invalid:
            break;
    }
    return false;
}

// The byte after a size, an extension's name or its value, or after blanks that follow them:
// more blanks (the state afterBlanks), ";", or, where the line may end (right after the item,
// never after blanks), its CR or LF.
bool ChunkedReader::TakeAfterItem(char c, State afterBlanks, bool lineMayEnd) {
    if (IsBlank(c)) {
        state_ = afterBlanks;
        return true;
    }
    if (c == ';') {
        state_ = State::AfterSemicolon;
        return true;
    }
    if (!lineMayEnd) return false;
    if (c == '\r') {
        state_ = State::SizeLineLf;
        return true;
    }
    if (c != '\n') return false;
    EndSizeLine();
    return true;
}

// The size read is the chunk's: its data comes next, or the trailer section after the last.
void ChunkedReader::EndSizeLine() {
    bytes_ = 0;
    state_ = remaining_ == 0 ? State::TrailerStart : State::Data;
}
