// A response read from the bytes of its connection as they come: the head line by line into the
// head reader (interim blocks passed over, a head that is no HTTP refused), then the body framed
// by Content-Length, by chunks or by the close (RFC 9112 §6.3), its codings undone straight into
// the caller's sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "body_decoder.h"
#include "chunked_reader.h"
#include "head_reader.h"

class ResponseReader {
  public:
    // Forgets the last response; the next body goes to sink.
    void Start(const BodySink& sink);

    enum class HeadStep {
        More,      // all of the input taken: read on
        Complete,  // the final head ended; consumed says where
        Refused,   // the head cannot be read: see head().overflowed() and head().invalid()
    };
    // Takes head bytes from input; consumed says how many.
    HeadStep AddHeadBytes(std::string_view input, std::size_t& consumed);
    const HeadReader& head() const { return head_; }
    // Over the bound on the whole head, one line alone included.
    bool overflowed() const { return lineTooLong_ || head_.overflowed(); }
    // True once any byte of a response came.
    bool answered() const { return answered_; }

    enum class Framing { None, Length, Chunked, Close };
    // After the head: how the body ends, and the decoder for its codings (checked readable by
    // the head reader). noBody for a request whose answer has none (HEAD).
    void StartBody(bool noBody);
    Framing framing() const { return framing_; }

    enum class BodyStep {
        More,         // all of the input taken
        Done,         // the body ended; consumed says where
        Full,         // more body than the sink holds
        Undecodable,  // the body cannot be decoded as its codings say
        Broken,       // the chunks cannot be read
    };
    BodyStep AddBodyBytes(std::string_view input, std::size_t& consumed);
    // The stream ended: Done for a body that runs to the close, else Broken.
    BodyStep EndOfStream();
    const BodySink& sink() const { return sink_; }

  private:
    HeadStep AddLine(std::string_view line);
    BodyStep Deliver(std::string_view data);
    BodyStep Finish();
    BodyStep Waiting(BodyStep step) const;

    HeadReader head_;
    std::string partial_;  // a head line that has not ended yet
    bool answered_ = false;
    bool lineTooLong_ = false;
    bool blockStart_ = true;  // the next line must be a status line
    Framing framing_ = Framing::None;
    std::uint64_t left_ = 0;  // of a Content-Length body
    ChunkedReader chunks_;
    std::unique_ptr<BodyDecoder> decoder_;
    BodySink sink_;
};
