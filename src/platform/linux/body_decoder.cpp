#include "body_decoder.h"

#include <cstring>
#include <new>

#include "text/header_text.h"

namespace {

// Decoded bytes one stage of a stack hands to the next at a time.
constexpr std::size_t STAGE_WINDOW = 16 * 1024;

// The first two bytes of every gzip member (RFC 1952).
constexpr unsigned char GZIP_ID1 = 0x1f;
constexpr unsigned char GZIP_ID2 = 0x8b;

// zlib's own test of a zlib-wrapped stream's first two bytes (RFC 1950): deflate with a
// window of at most 32 KiB, and a check that makes the pair a multiple of 31.
bool IsZlibHeader(unsigned char first, unsigned char second) {
    return (first & 0x0f) == Z_DEFLATED && (first >> 4) <= 7 &&
           ((static_cast<unsigned>(first) << 8) | second) % 31 == 0;
}

}  // namespace

// One zlib inflater with what zlib leaves to its caller: where a gzip member ends and another
// may begin, and which kind of deflate stream a body holds.
class BodyDecoder::Inflater {
  public:
    enum class Kind : unsigned char { Gzip, Deflate };

    explicit Inflater(Kind kind) : kind_(kind) {}
    ~Inflater() {
        if (started_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Decodes all of data, handing every piece of output to out(bytes, count), which returns
    // Ok to go on. room(pointer) gives where the next output may go and how much.
    template <typename Room, typename Out>
    DecodeResult Feed(const unsigned char* data, std::size_t length, const Room& room,
                      const Out& out) {
        for (;;) {
            switch (state_) {
                case State::Dropping:
                    return DecodeResult::Ok;
                case State::Looking: {
                    while (held_ < 2 && length > 0) {
                        heldBytes_[held_++] = *data++;
                        --length;
                    }
                    if (held_ < 2) {
                        // A byte that cannot start a gzip member after a whole one: the rest
                        // is padding.
                        if (held_ == 1 && kind_ == Kind::Gzip && ended_ > 0 &&
                            heldBytes_[0] != GZIP_ID1) {
                            state_ = State::Dropping;
                        }
                        return DecodeResult::Ok;
                    }
                    const DecodeResult started = Start();
                    if (started != DecodeResult::Ok || state_ == State::Dropping) return started;
                    std::size_t taken = 0;
                    const DecodeResult first = Inflate(heldBytes_, held_, room, out, taken);
                    held_ = 0;
                    if (first != DecodeResult::Ok) return first;
                    continue;
                }
                case State::Running: {
                    std::size_t taken = 0;
                    const DecodeResult result = Inflate(data, length, room, out, taken);
                    if (result != DecodeResult::Ok || state_ == State::Running) return result;
                    data += taken;
                    length -= taken;
                    continue;  // the stream ended inside the data: look at what follows
                }
            }
        }
    }

    // True when no stream is left half decoded.
    bool Complete() const {
        if (state_ == State::Running) return false;
        if (state_ == State::Looking && ended_ == 0 && held_ > 0) return false;
        return true;
    }

  private:
    enum class State : unsigned char {
        Looking,   // at the start of a stream: its first two bytes tell what follows
        Running,   // inside a stream
        Dropping,  // after the last stream: the rest is dropped
    };

    // Begins the stream whose first two bytes are held.
    DecodeResult Start() {
        int windowBits = 0;
        if (kind_ == Kind::Gzip) {
            if (heldBytes_[0] != GZIP_ID1 || heldBytes_[1] != GZIP_ID2) {
                if (ended_ == 0) return DecodeResult::Failed;  // no gzip at all
                state_ = State::Dropping;  // bytes after a whole member that start none
                return DecodeResult::Ok;
            }
            windowBits = 16 + MAX_WBITS;
        } else {
            windowBits = IsZlibHeader(heldBytes_[0], heldBytes_[1]) ? MAX_WBITS : -MAX_WBITS;
        }
        if (started_) {
            inflateEnd(&stream_);
            started_ = false;
        }
        stream_ = z_stream{};
        const int code = inflateInit2(&stream_, windowBits);
        if (code == Z_MEM_ERROR) throw std::bad_alloc();
        if (code != Z_OK) return DecodeResult::Failed;
        started_ = true;
        state_ = State::Running;
        return DecodeResult::Ok;
    }

    // Inflates data until it is all taken or the stream ends; taken tells how much it took.
    template <typename Room, typename Out>
    DecodeResult Inflate(const unsigned char* data, std::size_t length, const Room& room,
                         const Out& out, std::size_t& taken) {
        stream_.next_in = const_cast<unsigned char*>(data);
        stream_.avail_in = static_cast<uInt>(length);  // body pieces are far below 4 GiB
        for (;;) {
            unsigned char* at = nullptr;
            const std::size_t space = room(at);
            stream_.next_out = at;
            stream_.avail_out = static_cast<uInt>(space);
            const int code = inflate(&stream_, Z_NO_FLUSH);
            const std::size_t made = space - stream_.avail_out;
            taken = length - stream_.avail_in;
            if (code == Z_MEM_ERROR) throw std::bad_alloc();
            if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
                return DecodeResult::Failed;
            }
            if (made > 0) {
                const DecodeResult handed = out(at, made);
                if (handed != DecodeResult::Ok) return handed;
            }
            if (code == Z_STREAM_END) {
                ++ended_;
                state_ = kind_ == Kind::Gzip ? State::Looking : State::Dropping;
                return DecodeResult::Ok;
            }
            // No progress possible without more input, or all input taken with room to spare.
            if (code == Z_BUF_ERROR || (stream_.avail_in == 0 && stream_.avail_out > 0)) {
                return DecodeResult::Ok;
            }
        }
    }

    Kind kind_;
    State state_ = State::Looking;
    bool started_ = false;
    unsigned char heldBytes_[2] = {};
    std::size_t held_ = 0;
    std::size_t ended_ = 0;  // streams (members) decoded whole
    z_stream stream_{};
    std::unique_ptr<unsigned char[]> window_;  // output handed to the next stage

    friend class BodyDecoder;
};

BodyDecoder::BodyDecoder() = default;
BodyDecoder::~BodyDecoder() = default;

bool BodyDecoder::Undoes(std::string_view coding) {
    return EqualsIgnoringAsciiCase(coding, "gzip") || EqualsIgnoringAsciiCase(coding, "x-gzip") ||
           EqualsIgnoringAsciiCase(coding, "deflate");
}

void BodyDecoder::AddCodings(std::string_view value) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        const std::string_view coding = TrimBlanksAndLineEnds(value.substr(0, comma));
        value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
        if (coding.empty() || EqualsIgnoringAsciiCase(coding, "identity")) continue;
        if (!Undoes(coding)) {
            unknown_ = true;
            continue;
        }
        const Inflater::Kind kind = EqualsIgnoringAsciiCase(coding, "deflate")
                                        ? Inflater::Kind::Deflate
                                        : Inflater::Kind::Gzip;
        if (count_ == MAX_CODINGS) {
            unknown_ = true;
            continue;
        }
        // Applied last, undone first: the new coding goes in front.
        for (std::size_t i = count_; i > 0; --i) stages_[i] = std::move(stages_[i - 1]);
        stages_[0] = std::make_unique<Inflater>(kind);
        ++count_;
    }
}

DecodeResult BodyDecoder::Decode(const char* data, std::size_t length, BodySink& sink) {
    if (unknown_) return DecodeResult::Failed;
    return Push(0, reinterpret_cast<const unsigned char*>(data), length, sink);
}

DecodeResult BodyDecoder::Push(std::size_t stage, const unsigned char* data, std::size_t length,
                               BodySink& sink) {
    Inflater& inflater = *stages_[stage];
    if (stage + 1 < count_) {
        // Into a small window, handed on to the next stage piece by piece.
        if (!inflater.window_) inflater.window_.reset(new unsigned char[STAGE_WINDOW]);
        unsigned char* const window = inflater.window_.get();
        return inflater.Feed(
            data, length,
            [window](unsigned char*& at) {
                at = window;
                return STAGE_WINDOW;
            },
            [this, stage, &sink](const unsigned char* made, std::size_t count) {
                return Push(stage + 1, made, count, sink);
            });
    }
    // The last stage writes straight into the sink. Once it is full, one byte more is asked
    // for: if the stream makes it, the body goes on beyond the sink.
    unsigned char probe = 0;
    return inflater.Feed(
        data, length,
        [&sink, &probe](unsigned char*& at) {
            if (sink.used == sink.capacity) {
                at = &probe;
                return std::size_t{1};
            }
            at = reinterpret_cast<unsigned char*>(sink.data + sink.used);
            return sink.capacity - sink.used;
        },
        [&sink, &probe](const unsigned char* made, std::size_t count) {
            if (made == &probe) return DecodeResult::Full;
            sink.used += count;
            return DecodeResult::Ok;
        });
}

DecodeResult BodyDecoder::Finish() const {
    if (unknown_) return DecodeResult::Ok;  // nothing came to decode
    for (std::size_t i = 0; i < count_; ++i) {
        if (!stages_[i]->Complete()) return DecodeResult::Failed;
    }
    return DecodeResult::Ok;
}
