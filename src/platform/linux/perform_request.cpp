// PerformRequest: one request on a channel of the session, driven from the calling thread
// through three waits: until the request has gone out (connect, name and TLS failures belong
// here), until the whole head is in, and until the body has ended or filled the sink.
#include <string_view>

#include "error_map.h"
#include "platform/seam.h"
#include "platform_session.h"
#include "request_common.h"
#include "request_lines.h"
#include "text/header_text.h"
#include "tls_policy.h"
#include "trust_store.h"
#include "utf8_codec.h"

namespace {

// libcurl reads a connect timeout of 0 as its own default of 300 s: "none" is the largest.
constexpr long CONNECT_UNBOUNDED_MS = 0x7FFFFFFF;

// A channel taken for one request, its transfer removed and the channel given back on every
// way out. Removing an unfinished transfer closes its connection rather than keep it.
class ChannelLease {
  public:
    ChannelLease(PlatformSession& session, std::unique_ptr<Channel> channel)
        : session_(session), channel_(std::move(channel)) {}
    ~ChannelLease() {
        if (added_) curl_multi_remove_handle(channel_->multi, channel_->easy);
        channel_->decoder.reset();
        GiveChannel(session_, std::move(channel_));
    }
    ChannelLease(const ChannelLease&) = delete;
    ChannelLease& operator=(const ChannelLease&) = delete;

    Channel& channel() { return *channel_; }
    CURLMcode Add() {
        const CURLMcode code = curl_multi_add_handle(channel_->multi, channel_->easy);
        added_ = code == CURLM_OK;
        return code;
    }

  private:
    PlatformSession& session_;
    std::unique_ptr<Channel> channel_;
    bool added_ = false;
};

// Sets what differs per request. CURLE_OK, or the option libcurl refused.
CURLcode SetRequest(Channel& channel, const RequestDescription& request, bool withBody,
                    curl_slist* lines) {
    CURLcode result = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (result == CURLE_OK) result = curl_easy_setopt(channel.easy, option, value);
    };
    set(CURLOPT_URL, channel.url.c_str());
    set(CURLOPT_HTTPHEADER, lines);
    const std::uint32_t connect = BoundOf(request.bounds.connect);
    set(CURLOPT_CONNECTTIMEOUT_MS,
        connect == UNBOUNDED ? CONNECT_UNBOUNDED_MS : static_cast<long>(connect));
    const std::wstring_view verb = request.verb;
    // Sent with Content-Length, 0 included, for a POST and any request with a body. The body
    // stays valid for the call, which is as long as libcurl may send it (again, on a fresh
    // connection when a kept one turns out closed).
    if (withBody) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodyLength));
        set(CURLOPT_POSTFIELDS, request.bodyLength > 0 ? request.body : "");
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    const bool custom = !IsVerb(verb, withBody ? L"POST" : L"GET");
    if (custom) {
        channel.scratch.clear();
        AppendUtf8(verb.data(), verb.size(), channel.scratch);
        set(CURLOPT_CUSTOMREQUEST, channel.scratch.c_str());  // libcurl keeps a copy
    } else {
        set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    }
    return result;
}

void ResetState(Channel& channel, const RequestDescription& request) {
    channel.head.Clear();
    channel.sink = BodySink{request.sink, request.sink != nullptr ? request.sinkCapacity : 0, 0};
    channel.decoder.reset();
    channel.skipBody = request.sink == nullptr;
    channel.connected = channel.cut = channel.undecodable = channel.outOfMemory = false;
    channel.headUnread = false;
    channel.socket = CURL_SOCKET_BAD;
    channel.receivedBefore = 0;
    channel.sockets->Forget();
    channel.end = TransferEnd{};
}

bool RequestWentOut(const Channel& channel, std::size_t bodyLength) {
    if (!channel.connected) return false;
    long requestSize = 0;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(channel.easy, CURLINFO_REQUEST_SIZE, &requestSize);
    curl_easy_getinfo(channel.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    return requestSize > 0 && uploaded >= static_cast<curl_off_t>(bodyLength);
}

// The number for a transfer's failing result. A socket we could not open for want of memory
// is what libcurl then reports as a failed connect.
std::uint32_t TransferError(const Channel& channel) {
    if (channel.sockets->refusedForMemory()) return PLATFORM_ERROR_NOT_ENOUGH_MEMORY;
    return ErrorFromCurl(channel.end.result);
}

// Why a transfer that ended without its head failed.
std::uint32_t HeadError(const Channel& channel) {
    if (channel.head.invalid() || channel.headUnread) return NUMBER_INVALID_SERVER_RESPONSE;
    if (channel.head.overflowed()) return NUMBER_HEADER_SIZE_OVERFLOW;
    // libcurl before 8.6 reports a line over its own bound (100 KiB) as memory running out.
    // Such a line means more than our bound on the whole head came since the request went
    // out; less than that, and memory did run out.
    if (channel.end.result == CURLE_OUT_OF_MEMORY && channel.connected) {
        const std::uint64_t now = channel.sockets->Received(channel.socket);
        const bool overBound =
            now < channel.receivedBefore || now - channel.receivedBefore > HeadReader::MAX_HEAD;
        return overBound ? NUMBER_HEADER_SIZE_OVERFLOW : PLATFORM_ERROR_NOT_ENOUGH_MEMORY;
    }
    if (channel.end.result == CURLE_OK) return NUMBER_INVALID_SERVER_RESPONSE;
    return TransferError(channel);
}

// Reads the body into the sink and says how it ended.
void ReadBody(Channel& channel, const RequestDescription& request, RequestOutcome& outcome) {
    const BodySink& sink = channel.sink;
    const auto full = [&] { return sink.used == sink.capacity; };
    CURLMcode multiError = CURLM_OK;
    WaitOutcome waited = WaitOutcome::Finished;
    if (!channel.end.finished) {
        // A sink filled to its end stops the read: whatever follows could not be taken.
        waited = RunTransfer(
            channel.multi, channel.end,
            [&] {
                return channel.cut || channel.undecodable || channel.outOfMemory ||
                       (full() && !channel.end.finished);
            },
            [&] { return BoundOf(request.bounds.receive); }, multiError);
    }
    outcome.bodyBytes = sink.used;
    // Memory ran out while the body was decoded (zlib's Z_MEM_ERROR included): a failed body,
    // like any other, after a head whose results are taken.
    if (channel.outOfMemory) return FailBody(outcome, PLATFORM_ERROR_NOT_ENOUGH_MEMORY);
    if (channel.undecodable) return FailBody(outcome, NUMBER_INVALID_SERVER_RESPONSE);
    switch (waited) {
        case WaitOutcome::Reached:
            outcome.bodyEnd = BodyEnd::Cut;
            return;
        case WaitOutcome::TimedOut:
            return FailBody(outcome, NUMBER_TIMEOUT);
        case WaitOutcome::Failed:
            return FailBody(outcome, ErrorFromCurlMulti(multiError));
        case WaitOutcome::Finished:
            break;
    }
    if (channel.cut) {
        outcome.bodyEnd = BodyEnd::Cut;
    } else if (channel.end.result != CURLE_OK) {
        FailBody(outcome, TransferError(channel));
    } else if (channel.decoder && channel.decoder->Finish() == DecodeResult::Failed) {
        FailBody(outcome, NUMBER_INVALID_SERVER_RESPONSE);
    }
}

// Ends the connection a finished transfer left kept, if any.
void DropKept(Channel& channel) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(channel.easy, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
        socket != CURL_SOCKET_BAD) {
        channel.sockets->Drop(socket);
    }
}

void RunRequest(ChannelLease& lease, const RequestDescription& request, RequestOutcome& outcome) {
    Channel& channel = lease.channel();
    CURLMcode multiError = CURLM_OK;
    // Until the connection (TLS included) is up, libcurl's connect timeout applies; from then
    // on the send bound is the longest wait for room to send.
    WaitOutcome waited = RunTransfer(
        channel.multi, channel.end,
        [&] { return channel.head.complete() || RequestWentOut(channel, request.bodyLength); },
        [&] { return channel.connected ? BoundOf(request.bounds.send) : UNBOUNDED; }, multiError);
    if (waited == WaitOutcome::TimedOut)
        return FailRequest(outcome, RequestStage::Send, NUMBER_TIMEOUT);
    if (waited == WaitOutcome::Failed) {
        return FailRequest(outcome, RequestStage::Send, ErrorFromCurlMulti(multiError));
    }
    // The callbacks run once response bytes have come: their refusal is the response's, or,
    // once the head is whole, the body's (ReadBody).
    if (channel.outOfMemory && !channel.head.complete()) {
        return FailRequest(outcome, RequestStage::Receive, PLATFORM_ERROR_NOT_ENOUGH_MEMORY);
    }
    // Ended while sending. Once connected, anything but a failed send is the response's failure
    // (none came, it broke off or was refused), reported at the receive.
    if (waited == WaitOutcome::Finished && !channel.head.complete() &&
        (!channel.connected || channel.end.result == CURLE_SEND_ERROR) &&
        channel.end.result != CURLE_OK) {
        return FailRequest(outcome, RequestStage::Send, TransferError(channel));
    }

    if (!channel.head.complete() && !channel.end.finished) {
        waited = RunTransfer(
            channel.multi, channel.end, [&] { return channel.head.complete(); },
            [&] { return BoundOf(request.bounds.receive); }, multiError,
            BoundOf(request.bounds.head));
        if (waited == WaitOutcome::TimedOut) {
            return FailRequest(outcome, RequestStage::Receive, NUMBER_TIMEOUT);
        }
        if (waited == WaitOutcome::Failed) {
            return FailRequest(outcome, RequestStage::Receive, ErrorFromCurlMulti(multiError));
        }
    }
    if (channel.outOfMemory && !channel.head.complete()) {
        return FailRequest(outcome, RequestStage::Receive, PLATFORM_ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!channel.head.complete())
        return FailRequest(outcome, RequestStage::Receive, HeadError(channel));

    PublishHead(channel.head, outcome);
    // No sink, or an unasked switch of protocols: nothing of a body is read.
    if (channel.skipBody || channel.head.switchesProtocols()) return;
    ReadBody(channel, request, outcome);
    // A body whose transfer codings this side undid leaves no connection behind: the next
    // request goes out on a new one, whatever such a server does with this one after it.
    if (!channel.head.transferCodings().empty() && channel.end.finished) DropKept(channel);
}

}  // namespace

void PerformRequest(PlatformSession* session, const RequestDescription& request,
                    RequestOutcome& outcome) {
    if (RefusedUpFront(session, request, outcome)) return;
    const SessionUse use(*session);
    const TlsSetup wanted = request.secure ? WantedTls() : TlsSetup{};
    ChannelLease lease(*session, TakeChannel(*session, wanted));
    Channel& channel = lease.channel();

    if (!BuildUrl(request, channel)) {
        return FailRequest(outcome, RequestStage::Send, NUMBER_NAME_NOT_RESOLVED);
    }
    const bool withBody = SendsBody(request);
    curl_slist* lines = BuildHeaderList(request, withBody, session->agentLine, channel);
    if (request.secure && !channel.ApplyTls(wanted)) {
        return FailRequest(outcome, RequestStage::Send, NUMBER_INTERNAL_ERROR);
    }
    const CURLcode set = SetRequest(channel, request, withBody, lines);
    if (set != CURLE_OK) return FailRequest(outcome, RequestStage::Send, ErrorFromCurl(set));
    ResetState(channel, request);

    // Only now: the request goes out on a kept connection only if it has said nothing since.
    channel.sockets->DropSpoilt();
    const CURLMcode added = lease.Add();
    if (added != CURLM_OK)
        return FailRequest(outcome, RequestStage::Send, ErrorFromCurlMulti(added));
    RunRequest(lease, request, outcome);
}
