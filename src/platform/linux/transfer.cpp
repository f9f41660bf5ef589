#include "transfer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "error_map.h"

namespace {

// The most response head WinHTTP takes by default (its MAX_RESPONSE_HEADER_SIZE); a larger
// head fails the receive with ERROR_WINHTTP_HEADER_SIZE_OVERFLOW.
constexpr std::size_t MAX_RESPONSE_HEAD = 64 * 1024;

// The most decoded body bytes a transfer holds for a reader that has not come for them yet.
// Beyond it the transfer is paused; libcurl then keeps what its decoders still make of the
// network read at hand, which for an ordinary body is little. A body that is not decoded never
// comes near it (libcurl is paused after one callback's worth, at most 16 KiB).
constexpr std::size_t MAX_SPILL = 1024 * 1024;

// The most room a finished transfer's spill hands on to the next transfer on its easy handle:
// more than one body callback brings (16 KiB), so the room of a usual spill is not made anew
// for every request, and little held per idle handle.
constexpr std::size_t MAX_KEPT_SPILL = 64 * 1024;

// The interim status that ends a response at its head when no one asked for the switch: the
// layer never asks for one, and reads nothing of the other protocol.
constexpr DWORD SWITCHING_PROTOCOLS = 101;

// libcurl reads a connect timeout of 0 as its own default of 300 s: "none" is the largest.
constexpr long CONNECT_UNBOUNDED_MS = 0x7FFFFFFF;

}  // namespace

Transfer::Transfer(std::shared_ptr<SessionPool> pool, const RequestOptions& options)
    : pool_(std::move(pool)), options_(options) {}

Transfer::~Transfer() {
    if (easy_ != nullptr) {
        // Removing an unfinished transfer closes its connection rather than pool it.
        if (added_) curl_multi_remove_handle(multi_.multi, easy_);
        // The handle of a transfer that ended cleanly serves the session's next request.
        if (end_.finished && end_.result == CURLE_OK && !paused_) {
            // So is its spill's room, as long as it is no more than a network read or two.
            spill_.clear();
            if (spill_.capacity() > MAX_KEPT_SPILL) spill_ = std::string();
            pool_->GiveEasy(PooledEasy{easy_, std::move(setup_), std::move(spill_)});
        } else {
            curl_easy_cleanup(easy_);
        }
    }
    if (multi_.multi != nullptr) pool_->Give(std::move(multi_));
}

DWORD Transfer::Configure(const OutgoingRequest& request, const char* body,
                          std::size_t bodyLength) {
    bodyLength_ = static_cast<curl_off_t>(bodyLength);
    // Sent with Content-Length, 0 included, for these verbs and any with a body.
    const bool withBody = bodyLength > 0 || request.verb == "POST" || request.verb == "PUT";
    EasySetup wanted;
    const DWORD protocols = request.secure ? pool_->SecureProtocols() : 0;
    const DWORD refused = WantedSetup(request.verb, withBody, request.secure,
                                      options_.decompression, protocols, wanted);
    if (refused != ERROR_SUCCESS) return refused;
    static constexpr EasyCallbacks CALLBACKS{&Transfer::OnHeader, &Transfer::OnBody,
                                             &Transfer::OnConnected, &KeptSockets::Open,
                                             &KeptSockets::Close};
    const CURLcode setUp = ApplySetup(easy_, setup_, std::move(wanted), CALLBACKS);
    if (setUp != CURLE_OK) return ErrorFromCurl(setUp);

    CURLcode result = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (result == CURLE_OK) result = curl_easy_setopt(easy_, option, value);
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_PREREQDATA, this);
    set(CURLOPT_OPENSOCKETDATA, multi_.sockets.get());
    set(CURLOPT_CLOSESOCKETDATA, multi_.sockets.get());
    const DWORD connectBound = WaitBound(options_.connectTimeout);
    set(CURLOPT_CONNECTTIMEOUT_MS,
        connectBound == NO_TIMEOUT ? CONNECT_UNBOUNDED_MS : static_cast<long>(connectBound));
    if (withBody) {
        // Copied, as libcurl may send it again on a fresh connection when a kept-alive one
        // turns out closed.
        set(CURLOPT_POSTFIELDSIZE_LARGE, bodyLength_);
        set(CURLOPT_COPYPOSTFIELDS, bodyLength > 0 ? body : "");
    }
    set(CURLOPT_HTTPHEADER, headerList_.Link(request.headers, withBody, *pool_));
    return result == CURLE_OK ? ERROR_SUCCESS : ErrorFromCurl(result);
}

DWORD Transfer::Send(const OutgoingRequest& request, const char* body, std::size_t bodyLength) {
    multi_ = pool_->Take();
    if (multi_.multi == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    PooledEasy pooled = pool_->TakeEasy();
    easy_ = pooled.easy;
    setup_ = std::move(pooled.setup);
    spill_ = std::move(pooled.spill);
    if (easy_ == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    const DWORD error = Configure(request, body, bodyLength);
    if (error != ERROR_SUCCESS) return error;
    // Only now: the request goes out on a kept connection only if it has said nothing since.
    multi_.sockets->DropSpoilt();
    const CURLMcode added = curl_multi_add_handle(multi_.multi, easy_);
    if (added != CURLM_OK) return ErrorFromCurlMulti(added);
    added_ = true;

    // Until the connection (TLS included) is up, libcurl's connect timeout applies; from then
    // on the send timeout bounds each wait for room to send.
    DWORD waitError = ERROR_SUCCESS;
    if (Settled(RunTransfer(
                    multi_.multi, end_, [this] { return RequestWentOut(); },
                    [this] { return connected_ ? WaitBound(options_.sendTimeout) : NO_TIMEOUT; },
                    &multiError_),
                waitError)) {
        return waitError;
    }
    // Ended while sending. Once connected, anything but a failed send is the response's
    // failure (none came, or it broke off), which WaitHeaders reports.
    if (end_.result == CURLE_OK || (connected_ && end_.result != CURLE_SEND_ERROR)) {
        return ERROR_SUCCESS;
    }
    return ErrorOfEnd();
}

DWORD Transfer::WaitHeaders() {
    DWORD error = ERROR_SUCCESS;
    if (Settled(RunTransfer(
                    multi_.multi, end_, [this] { return head_.complete(); },
                    [this] { return WaitBound(options_.receiveTimeout); }, &multiError_,
                    WaitBound(options_.receiveResponseTimeout)),
                error)) {
        return error;
    }
    return end_.result == CURLE_OK ? ERROR_WINHTTP_INVALID_SERVER_RESPONSE : ErrorOfEnd();
}

DWORD Transfer::Read(char* buffer, std::size_t wanted, std::size_t& read) {
    read = 0;
    if (readError_ != ERROR_SUCCESS) return readError_;
    // What follows a switch of protocols is no body of this response: it has none.
    if (wanted == 0 || head_.status() == SWITCHING_PROTOCOLS) return ERROR_SUCCESS;
    read = TakeSpill(buffer, wanted);
    if (read == 0) read = TakePlaced(buffer, wanted);
    if (read > 0) return ERROR_SUCCESS;

    target_ = buffer;
    room_ = wanted;
    delivered_ = 0;
    WaitOutcome outcome = WaitOutcome::Reached;
    if (paused_) {
        // Delivers what libcurl held back, straight into the buffer, before it returns.
        paused_ = false;
        const CURLcode resumed = curl_easy_pause(easy_, CURLPAUSE_CONT);
        if (resumed != CURLE_OK && delivered_ == 0) readError_ = ErrorFromCurl(resumed);
    }
    if (delivered_ == 0 && readError_ == ERROR_SUCCESS) {
        outcome = RunTransfer(
            multi_.multi, end_, [this] { return delivered_ > 0 || placedRead_ < bodyTaken_; },
            [this] { return WaitBound(options_.receiveTimeout); }, &multiError_);
    }
    target_ = nullptr;
    room_ = 0;
    read = delivered_ > 0 ? delivered_ : TakePlaced(buffer, wanted);
    if (read > 0 || readError_ != ERROR_SUCCESS) return readError_;

    if (Settled(outcome, readError_)) return readError_;
    if (end_.result == CURLE_OK) return ERROR_SUCCESS;  // the end of the body
    readError_ = ErrorOfEnd();
    return readError_;
}

bool Transfer::Settled(WaitOutcome outcome, DWORD& error) const {
    switch (outcome) {
        case WaitOutcome::Reached:
            error = ERROR_SUCCESS;
            return true;
        case WaitOutcome::TimedOut:
            error = ERROR_WINHTTP_TIMEOUT;
            return true;
        case WaitOutcome::Failed:
            error = ErrorFromCurlMulti(multiError_);
            return true;
        case WaitOutcome::Finished:
            break;
    }
    return false;
}

bool Transfer::RequestWentOut() const {
    if (!connected_) return false;
    long requestSize = 0;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy_, CURLINFO_REQUEST_SIZE, &requestSize);
    curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    return requestSize > 0 && uploaded >= bodyLength_;
}

std::size_t Transfer::TakeSpill(char* buffer, std::size_t wanted) {
    const std::size_t count = std::min(wanted, spill_.size() - spillRead_);
    if (count == 0) return 0;
    std::memcpy(buffer, spill_.data() + spillRead_, count);
    spillRead_ += count;
    if (spillRead_ == spill_.size()) {
        spill_.clear();
        spillRead_ = 0;
    }
    return count;
}

std::size_t Transfer::TakePlaced(char* buffer, std::size_t wanted) {
    if (options_.bodyBuffer == nullptr) return 0;
    const std::size_t count = std::min(wanted, bodyTaken_ - placedRead_);
    if (count == 0) return 0;
    const char* placed = options_.bodyBuffer + placedRead_;
    if (placed != buffer) std::memmove(buffer, placed, count);
    placedRead_ += count;
    return count;
}

bool Transfer::Decoding() const {
    return setup_.decompression != 0 && framing_.coded();
}

DWORD Transfer::ErrorOfEnd() const {
    if (cut_) return ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW;
    if (outOfMemory_) return ERROR_NOT_ENOUGH_MEMORY;
    if (framing_.conflicting() || headUnread_) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    // Over our bound, or over libcurl's own for one line, which it reports as out of memory.
    if (headBytes_ > MAX_RESPONSE_HEAD ||
        (end_.result == CURLE_OUT_OF_MEMORY && connected_ && !head_.complete())) {
        return ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
    }
    return ErrorFromCurl(end_.result);
}

std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    if (!transfer->head_.complete()) {
        transfer->headBytes_ += size * count;
        if (transfer->headBytes_ > MAX_RESPONSE_HEAD) return 0;  // libcurl ends the transfer
    }
    const std::string_view line(data, size * count);
    try {
        if (!transfer->head_.complete()) {
            // A body whose end is not known cannot be read, and its connection is not reused.
            transfer->framing_.AddLine(line);
            if (transfer->framing_.conflicting()) return 0;  // libcurl ends the transfer
        }
        transfer->head_.AddLine(line);
    } catch (...) {
        transfer->outOfMemory_ = true;
        return 0;  // libcurl ends the transfer
    }
    return size * count;
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    // libcurl hands on a body only after the head it takes for the final one. Where our own
    // reading of that head has not ended (a status such as "1000", whose first three digits
    // read as an interim 100), there is no status to answer with, and a body held back for a
    // head that never ends would wait out the receive bound: the response is refused.
    if (!transfer->head_.complete()) {
        transfer->headUnread_ = true;
        return 0;  // libcurl ends the transfer
    }
    std::size_t length = size * count;
    const bool spilt = transfer->spillRead_ < transfer->spill_.size();
    if (!transfer->Decoding()) {
        if (spilt) {
            transfer->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;  // handed over again once the spill has been read
        }
        return transfer->Deliver(data, length) ? length : 0;
    }
    // libcurl keeps, while paused, all that its decoders make of the network read at hand: a
    // few KiB can become a GiB. A decoded body is therefore taken only as far as the reader's
    // capacity; there the transfer is cut, its connection dropped, and the rest never decoded.
    const std::size_t capacity = transfer->options_.bodyCapacity;
    const std::size_t wanted = std::min(length, capacity - transfer->bodyTaken_);
    if (transfer->options_.bodyBuffer != nullptr) {
        // Placed where the reader will read it: never a pause, never a copy of our own.
        std::memcpy(transfer->options_.bodyBuffer + transfer->bodyTaken_, data, wanted);
        transfer->bodyTaken_ += wanted;
        if (wanted < length || transfer->bodyTaken_ == capacity) {
            transfer->cut_ = true;
            return 0;  // libcurl ends the transfer and drops its connection
        }
        return length;
    }
    const std::size_t held = transfer->spill_.size() - transfer->spillRead_;
    const std::size_t spilling = held > 0 ? wanted : wanted - std::min(wanted, transfer->room_);
    if (spilling > 0 && held + spilling > MAX_SPILL) {
        transfer->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;  // a reader with a large buffer takes it later
    }
    if (!transfer->Deliver(data, wanted)) return 0;
    transfer->bodyTaken_ += wanted;
    if (wanted < length || transfer->bodyTaken_ == capacity) {
        transfer->cut_ = true;
        return 0;  // libcurl ends the transfer and drops its connection
    }
    return length;
}

bool Transfer::Deliver(const char* data, std::size_t length) {
    const std::size_t held = spill_.size() - spillRead_;
    const std::size_t direct = held > 0 ? 0 : std::min(length, room_);
    if (direct > 0) {
        std::memcpy(target_ + delivered_, data, direct);
        delivered_ += direct;
        room_ -= direct;
    }
    if (direct == length) return true;
    try {
        spill_.append(data + direct, length - direct);
    } catch (...) {
        outOfMemory_ = true;
        return false;
    }
    return true;
}

int Transfer::OnConnected(void* self, char*, char*, int, int) {
    static_cast<Transfer*>(self)->connected_ = true;
    return CURL_PREREQFUNC_OK;
}
