/*
 * Reads one HTTP response incrementally from whatever pieces the connection yields. Start comes
 * first, then AddHeadBytes until the head completes, then StartBody, which picks the framing from
 * the head, then AddBodyBytes and, when the connection closes, EndOfStream. Both feeding methods
 * report how much they consumed, so the caller passes the remainder on to the next stage. Body
 * bytes go through Deliver into the sink, by way of the decoder when there is one.
 */
#include "response_reader.h"

#include <cstring>

// Dropping the decoder here matters: StartBody returns early for a response without a body and
// would leave the old one in place. The sink is held as a member, and its fill count advances
// there, so the caller reads progress through sink().
void ResponseReader::Start(const BodySink& sink) {
    head_.Clear();
    partial_.clear();
    answered_ = false;
    lineTooLong_ = false;
    blockStart_ = true;
    framing_ = Framing::None;
    left_ = 0;
    chunks_.Clear();
    decoder_.reset();
    sink_ = sink;
}

ResponseReader::HeadStep ResponseReader::AddLine(std::string_view line) {
    // Each block starts with its status line: anything else is no HTTP this side reads.
    if (blockStart_ && line.substr(0, 5) != "HTTP/") return HeadStep::Refused;
    // A NUL byte ends a C string wherever the line is read next: no head holds one.
    if (std::memchr(line.data(), '\0', line.size()) != nullptr) return HeadStep::Refused;
    // A line starting with CR or LF ends a block, so after an interim response the next line must
    // be a status line again.
    blockStart_ = line.front() == '\r' || line.front() == '\n';
    switch (head_.AddLine(line)) {
        case HeadReader::LineResult::More:
            return HeadStep::More;
        case HeadReader::LineResult::Complete:
            return HeadStep::Complete;
        case HeadReader::LineResult::Refused:
            break;
    }
    return HeadStep::Refused;
}

ResponseReader::HeadStep ResponseReader::AddHeadBytes(std::string_view input,
                                                      std::size_t& consumed) {
    consumed = 0;
    if (!input.empty()) answered_ = true;
    while (consumed < input.size()) {
        const std::string_view rest = input.substr(consumed);
        const void* found = std::memchr(rest.data(), '\n', rest.size());
        if (found == nullptr) {
            // A line longer than the whole head may be is refused before it is held.
            if (partial_.size() + rest.size() > HeadReader::MAX_HEAD) {
                lineTooLong_ = true;
                return HeadStep::Refused;
            }
            partial_.append(rest);
            consumed = input.size();
            return HeadStep::More;
        }
        const std::size_t length =
            static_cast<std::size_t>(static_cast<const char*>(found) - rest.data()) + 1;
        HeadStep step;
        if (partial_.empty()) {
            step = AddLine(rest.substr(0, length));
        } else {
            // The line began in an earlier read: "HTTP/1.1 2" followed by "00 OK\r\n" is joined
            // here and handed on whole.
            partial_.append(rest.substr(0, length));
            step = AddLine(partial_);
            partial_.clear();
        }
        consumed += length;
        // Consumed already covers this line, so after Complete the bytes behind it are the start
        // of the body.
        if (step != HeadStep::More) return step;
    }
    return HeadStep::More;
}

void ResponseReader::StartBody(bool noBody) {
    if (noBody || !head_.mayHaveBody()) {
        framing_ = Framing::None;
    } else if (head_.chunked()) {
        framing_ = Framing::Chunked;  // over any Content-Length beside it
    } else if (head_.transferCoded()) {
        framing_ = head_.transferCodings().empty() && head_.framing().lengthGiven()
                       ? Framing::Length  // "identity" alone
                       : Framing::Close;
    } else if (head_.framing().lengthGiven()) {
        framing_ = Framing::Length;
    } else {
        framing_ = Framing::Close;
    }
    if (framing_ == Framing::Length) left_ = head_.framing().length();
    if (framing_ == Framing::None) return;
    if (!head_.codings().empty() || !head_.transferCodings().empty()) {
        // The transfer codings were applied after the content codings: they are undone
        // first, so they go on top of the stack.
        auto decoder = std::make_unique<BodyDecoder>();
        decoder->AddCodings(head_.codings());
        decoder->AddCodings(head_.transferCodings());
        // With no decoder kept, Deliver copies the bytes straight to the sink.
        if (decoder->coded()) decoder_ = std::move(decoder);
    }
}

ResponseReader::BodyStep ResponseReader::Deliver(std::string_view data) {
    if (data.empty()) return BodyStep::More;
    if (decoder_) {
        switch (decoder_->Decode(data.data(), data.size(), sink_)) {
            case DecodeResult::Ok:
                return BodyStep::More;
            case DecodeResult::Full:
                return BodyStep::Full;
            case DecodeResult::Failed:
                return BodyStep::Undecodable;
        }
    }
    // With capacity 10 and 8 used, 5 more bytes give 2 copied and Full.
    const std::size_t room = sink_.capacity - sink_.used;
    const std::size_t taken = data.size() < room ? data.size() : room;
    // memcpy needs valid pointers even for a count of zero, hence the test.
    if (taken > 0) std::memcpy(sink_.data + sink_.used, data.data(), taken);
    sink_.used += taken;
    return taken == data.size() ? BodyStep::More : BodyStep::Full;
}

// A sink filled to its end stops the read: whatever follows could not be taken.
ResponseReader::BodyStep ResponseReader::Waiting(BodyStep step) const {
    return step == BodyStep::More && sink_.used == sink_.capacity ? BodyStep::Full : step;
}

ResponseReader::BodyStep ResponseReader::Finish() {
    // The decoder has the last word: a body whose framing ended properly can still be Undecodable.
    if (decoder_ && decoder_->Finish() == DecodeResult::Failed) return BodyStep::Undecodable;
    return BodyStep::Done;
}

ResponseReader::BodyStep ResponseReader::AddBodyBytes(std::string_view input,
                                                      std::size_t& consumed) {
    consumed = 0;
    switch (framing_) {
        case Framing::None:
            return BodyStep::Done;
        case Framing::Close: {
            consumed = input.size();
            return Waiting(Deliver(input));
        }
        case Framing::Length: {
            // With 5 bytes left and 8 given, 5 are consumed and 3 stay with the caller. Comparing
            // before the cast keeps a length beyond size_t from being cut.
            const std::size_t taken =
                left_ < input.size() ? static_cast<std::size_t>(left_) : input.size();
            consumed = taken;
            left_ -= taken;
            const BodyStep step = Deliver(input.substr(0, taken));
            if (step != BodyStep::More) return step;
            // The end is tested before the room, so a body that exactly fills the sink is Done,
            // not Full.
            return left_ == 0 ? Finish() : Waiting(BodyStep::More);
        }
        case Framing::Chunked:
            while (consumed < input.size()) {
                const ChunkedReader::Step step = chunks_.Read(input.substr(consumed));
                consumed += step.consumed;
                // Data is delivered before the status is looked at, so bytes arriving with the
                // final or an invalid step still reach the sink.
                const BodyStep delivered = Deliver(step.data);
                if (delivered != BodyStep::More) return delivered;
                if (step.status == ChunkedReader::Status::Invalid) return BodyStep::Broken;
                if (step.status == ChunkedReader::Status::Done) return Finish();
                // A step that takes nothing would otherwise repeat on the same input forever.
                if (step.consumed == 0) break;
            }
            return Waiting(BodyStep::More);
    }
    return BodyStep::More;
}

ResponseReader::BodyStep ResponseReader::EndOfStream() {
    if (framing_ == Framing::Close || framing_ == Framing::None) return Finish();
    if (framing_ == Framing::Length && left_ == 0) return Finish();
    // A length not yet reached, or chunks whose end AddBodyBytes never reported, means the body
    // was cut short.
    return BodyStep::Broken;
}
