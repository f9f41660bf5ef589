#include "channel.h"

#include <cstring>
#include <new>

namespace {

// Keep-alive connections each channel keeps open, to any servers.
constexpr long MAX_CONNECTIONS_PER_CHANNEL = 4;

// CURLOPT_HEADERFUNCTION: one line of the response head.
std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* self) {
    auto* channel = static_cast<Channel*>(self);
    const std::size_t length = size * count;
    try {
        switch (channel->head.AddLine(std::string_view(data, length))) {
            case HeadReader::LineResult::More:
                return length;
            case HeadReader::LineResult::Refused:
                return 0;  // libcurl ends the transfer and drops its connection
            case HeadReader::LineResult::Complete:
                break;
        }
        // A body no one reads, or one of another protocol: the transfer ends with the head.
        if (channel->skipBody || channel->head.switchesProtocols()) return 0;
        const HeadReader& head = channel->head;
        if (!head.codings().empty() || !head.transferCodings().empty()) {
            // The transfer codings were applied after the content codings: they are undone
            // first, so they go on top of the stack.
            auto decoder = std::make_unique<BodyDecoder>();
            decoder->AddCodings(head.codings());
            decoder->AddCodings(head.transferCodings());
            if (decoder->coded()) channel->decoder = std::move(decoder);
        }
        return length;
    } catch (...) {
        channel->outOfMemory = true;
        return 0;
    }
}

// CURLOPT_WRITEFUNCTION: body bytes as they came, decoded here straight into the sink. At the
// sink's end the transfer stops: nothing beyond it is decoded or held.
std::size_t OnBodyBytes(char* data, std::size_t size, std::size_t count, void* self) {
    auto* channel = static_cast<Channel*>(self);
    const std::size_t length = size * count;
    // libcurl hands on a body only after the head it takes for the final one. Where our own
    // reading of that head has not ended (a status such as "1000", whose first three digits
    // read as an interim 100), there is no status to answer with: the response is refused.
    if (!channel->head.complete()) {
        channel->headUnread = true;
        return 0;  // libcurl ends the transfer
    }
    BodySink& sink = channel->sink;
    if (channel->decoder) {
        try {
            switch (channel->decoder->Decode(data, length, sink)) {
                case DecodeResult::Ok:
                    return length;
                case DecodeResult::Full:
                    channel->cut = true;
                    return 0;
                case DecodeResult::Failed:
                    channel->undecodable = true;
                    return 0;
            }
        } catch (...) {
            channel->outOfMemory = true;
        }
        return 0;
    }
    const std::size_t room = sink.capacity - sink.used;
    const std::size_t taken = length < room ? length : room;
    if (taken > 0) std::memcpy(sink.data + sink.used, data, taken);
    sink.used += taken;
    if (taken == length) return length;
    channel->cut = true;
    return 0;  // libcurl ends the transfer and drops its connection
}

// CURLOPT_PREREQFUNCTION: the connection is up (TLS included) and the request goes out now.
// Notes the connection's socket (libcurl names none yet) and what it has received so far.
int OnConnected(void* self, char*, char*, int, int localPort) {
    auto* channel = static_cast<Channel*>(self);
    channel->connected = true;
    channel->socket = channel->sockets->Find(localPort);
    channel->receivedBefore = channel->sockets->Received(channel->socket);
    return CURL_PREREQFUNC_OK;
}

}  // namespace

Channel::~Channel() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);  // closes the kept connections
}

std::unique_ptr<Channel> Channel::Make(long sslVersion, const TlsSetup& tls) {
    auto channel = std::make_unique<Channel>();
    channel->sslVersion_ = sslVersion;
    channel->tls = tls;
    channel->sockets = std::make_unique<KeptSockets>();
    channel->multi = curl_multi_init();
    channel->easy = curl_easy_init();
    if (channel->multi == nullptr || channel->easy == nullptr) throw std::bad_alloc();
    curl_multi_setopt(channel->multi, CURLMOPT_MAXCONNECTS, MAX_CONNECTIONS_PER_CHANNEL);
    if (!channel->SetUp()) throw std::bad_alloc();
    return channel;
}

// What every request on the channel wants, set once on a fresh or reset easy handle.
bool Channel::SetUp() {
    CURLcode result = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (result == CURLE_OK) result = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The body comes as sent: this side decodes it, only as far as the sink reaches.
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &OnBodyBytes);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_PREREQFUNCTION, &OnConnected);
    set(CURLOPT_PREREQDATA, this);
    set(CURLOPT_OPENSOCKETFUNCTION, &KeptSockets::Open);
    set(CURLOPT_OPENSOCKETDATA, sockets.get());
    set(CURLOPT_CLOSESOCKETFUNCTION, &KeptSockets::Close);
    set(CURLOPT_CLOSESOCKETDATA, sockets.get());
    if (result == CURLE_OK) result = SetUpConnections(easy, sslVersion_, tls);
    return result == CURLE_OK;
}

bool Channel::ApplyTls(const TlsSetup& wanted) {
    if (tls == wanted) return true;
    curl_easy_reset(easy);
    tls = wanted;
    if (SetUp()) return true;
    tls.valid = false;
    return false;
}
