// PerformRequest on a stream channel: libcurl connects (name lookup, proxy, TLS), this side
// writes the request and reads the answer on that connection, and decides whether the
// connection may carry the session's next request.
#include <new>
#include <string_view>

#include "error_map.h"
#include "escape.h"
#include "platform/seam.h"
#include "platform_session.h"
#include "proxy_choice.h"
#include "request_common.h"
#include "request_writer.h"
#include "stream_channel.h"

namespace {

// A body up to this size goes out in one write with its head.
constexpr std::size_t BODY_WITH_HEAD = 16 * 1024;

bool BodyGoesWithHead(const RequestDescription& request) {
    return request.bodyLength <= BODY_WITH_HEAD;
}

// A channel taken for one request and given back on every way out, its connection closed
// unless the request left it fit for the next one.
class StreamLease {
  public:
    StreamLease(PlatformSession& session, std::unique_ptr<StreamChannel> channel)
        : session_(session), channel_(std::move(channel)) {}
    ~StreamLease() {
        if (!keep) channel_->Close();
        GiveChannel(session_, std::move(channel_));
    }
    StreamLease(const StreamLease&) = delete;
    StreamLease& operator=(const StreamLease&) = delete;

    StreamChannel& channel() { return *channel_; }
    bool keep = false;

  private:
    PlatformSession& session_;
    std::unique_ptr<StreamChannel> channel_;
};

enum class Exchanged { Over, Resend };

// Reads the body on from what followed the head; true when the connection may be kept.
bool ReadBody(StreamChannel& channel, const RequestDescription& request, std::string_view rest,
              RequestOutcome& outcome) {
    ResponseReader& response = channel.response;
    const std::uint32_t idle = BoundOf(request.bounds.receive);
    std::size_t consumed = 0;
    ResponseReader::BodyStep step = response.AddBodyBytes(rest, consumed);
    bool leftOver = consumed < rest.size();
    while (step == ResponseReader::BodyStep::More) {
        const StreamChannel::IoResult got =
            channel.Receive(StreamChannel::Clock::time_point::max(), idle);
        if (got.io == StreamChannel::Io::Done) {
            const std::string_view bytes(channel.input(), got.bytes);
            step = response.AddBodyBytes(bytes, consumed);
            leftOver = consumed < bytes.size();
            continue;
        }
        outcome.bodyBytes = response.sink().used;
        switch (got.io) {
            case StreamChannel::Io::Closed:
                step = response.EndOfStream();
                if (step == ResponseReader::BodyStep::Done) {
                    outcome.bodyBytes = response.sink().used;
                    return false;  // a body that ran to the close takes its connection along
                }
                break;
            case StreamChannel::Io::TimedOut:
                FailBody(outcome, NUMBER_TIMEOUT);
                return false;
            case StreamChannel::Io::Failed:
                FailBody(outcome, ErrorFromCurl(got.error));
                return false;
            case StreamChannel::Io::Done:
                break;
        }
    }
    outcome.bodyBytes = response.sink().used;
    switch (step) {
        case ResponseReader::BodyStep::Done:
            break;
        case ResponseReader::BodyStep::Full:
            outcome.bodyEnd = BodyEnd::Cut;
            return false;
        case ResponseReader::BodyStep::Undecodable:
            FailBody(outcome, NUMBER_INVALID_SERVER_RESPONSE);
            return false;
        case ResponseReader::BodyStep::Broken:
        case ResponseReader::BodyStep::More:
            FailBody(outcome, NUMBER_CONNECTION_ERROR);
            return false;
    }
    // Bytes beyond the end of the answer were never asked for; a body whose transfer codings
    // this side undid leaves no connection behind either, whatever such a server does next.
    const HeadReader& head = response.head();
    return !leftOver && !head.closesConnection() && head.transferCodings().empty() &&
           response.framing() != ResponseReader::Framing::Close;
}

// What follows the published head: no body (HEAD, 1xx, 204, 304), an unasked switch of
// protocols or no sink (nothing of a body is read), or the body; sets whether the connection
// may be kept.
void ReadAfterHead(StreamLease& lease, const RequestDescription& request, std::string_view rest,
                   RequestOutcome& outcome) {
    StreamChannel& channel = lease.channel();
    ResponseReader& response = channel.response;
    const HeadReader& head = response.head();
    response.StartBody(IsVerb(request.verb, L"HEAD"));
    if (head.switchesProtocols()) return;
    if (response.framing() == ResponseReader::Framing::None) {
        lease.keep = rest.empty() && !head.closesConnection();
        return;
    }
    if (request.sink == nullptr) return;
    lease.keep = ReadBody(channel, request, rest, outcome);
}

// Sends the request on the channel's connection and reads its answer. kept: the connection
// carried an earlier request, so a failure that cannot have applied this one sends it again.
Exchanged Exchange(StreamLease& lease, const RequestDescription& request, bool kept,
                   RequestOutcome& outcome) {
    StreamChannel& channel = lease.channel();
    const bool withBody = SendsBody(request);
    const std::uint32_t sendIdle = BoundOf(request.bounds.send);
    StreamChannel::IoResult sent = channel.Send(channel.request, sendIdle);
    if (sent.io == StreamChannel::Io::Done && !BodyGoesWithHead(request)) {
        sent = channel.Send(std::string_view(request.body, request.bodyLength), sendIdle);
    }
    switch (sent.io) {
        case StreamChannel::Io::Done:
            break;
        case StreamChannel::Io::TimedOut:
            FailRequest(outcome, RequestStage::Send, NUMBER_TIMEOUT);
            return Exchanged::Over;
        case StreamChannel::Io::Closed:
        case StreamChannel::Io::Failed:
            // A write that failed on a kept connection: the server cannot have read the
            // request whole, so it goes once more on a new connection.
            if (kept) return Exchanged::Resend;
            FailRequest(outcome, RequestStage::Send, ErrorFromCurl(sent.error));
            return Exchanged::Over;
    }

    ResponseReader& response = channel.response;
    response.Start(BodySink{request.sink, request.sink != nullptr ? request.sinkCapacity : 0, 0});
    const std::uint32_t idle = BoundOf(request.bounds.receive);
    const std::uint32_t whole = BoundOf(request.bounds.head);
    const StreamChannel::Clock::time_point deadline =
        whole == UNBOUNDED ? StreamChannel::Clock::time_point::max()
                           : StreamChannel::Clock::now() + std::chrono::milliseconds(whole);
    std::string_view rest;
    for (;;) {
        const StreamChannel::IoResult got = channel.Receive(deadline, idle);
        if (got.io == StreamChannel::Io::Done) {
            const std::string_view bytes(channel.input(), got.bytes);
            std::size_t consumed = 0;
            ResponseReader::HeadStep step = ResponseReader::HeadStep::More;
            try {
                step = response.AddHeadBytes(bytes, consumed);
            } catch (const std::bad_alloc&) {
                // No room for the head: the response's failure, as any head it cannot take.
                FailRequest(outcome, RequestStage::Receive, PLATFORM_ERROR_NOT_ENOUGH_MEMORY);
                return Exchanged::Over;
            }
            if (step == ResponseReader::HeadStep::More) continue;
            if (step == ResponseReader::HeadStep::Refused) {
                FailRequest(outcome, RequestStage::Receive,
                            response.overflowed() ? NUMBER_HEADER_SIZE_OVERFLOW
                                                  : NUMBER_INVALID_SERVER_RESPONSE);
                return Exchanged::Over;
            }
            rest = bytes.substr(consumed);
            break;
        }
        if (got.io == StreamChannel::Io::TimedOut) {
            FailRequest(outcome, RequestStage::Receive, NUMBER_TIMEOUT);
            return Exchanged::Over;
        }
        // Closed or reset before any byte of the answer, on a kept connection: a request
        // without a body cannot have done anything twice, so it goes once more. A body the
        // server may have acted on is never sent again.
        if (!response.answered() && kept && !withBody) return Exchanged::Resend;
        const bool silent = got.io == StreamChannel::Io::Closed || (!response.answered() && kept);
        FailRequest(outcome, RequestStage::Receive,
                    silent ? NUMBER_INVALID_SERVER_RESPONSE : ErrorFromCurl(got.error));
        return Exchanged::Over;
    }

    const HeadReader& head = response.head();
    PublishHead(head, outcome);
    try {
        ReadAfterHead(lease, request, rest, outcome);
    } catch (const std::bad_alloc&) {
        // Memory ran out while the body was decoded (zlib's included): a failed body, its
        // head kept.
        lease.keep = false;
        outcome.bodyBytes = response.sink().used;
        FailBody(outcome, PLATFORM_ERROR_NOT_ENOUGH_MEMORY);
    }
    return Exchanged::Over;
}

}  // namespace

void PerformRequest(PlatformSession* session, const RequestDescription& request,
                    RequestOutcome& outcome) {
    if (RefusedUpFront(session, request, outcome)) return;
    const SessionUse use(*session);
    const TlsSetup wanted = request.secure ? WantedTls() : TlsSetup{};
    StreamLease lease(*session, TakeChannel(*session, wanted));
    StreamChannel& channel = lease.channel();
    const std::wstring_view host = request.host;
    if (!CanStandInUrl(host)) {
        return FailRequest(outcome, RequestStage::Send, NUMBER_NAME_NOT_RESOLVED);
    }
    if (request.secure && !channel.ApplyTls(wanted)) {
        return FailRequest(outcome, RequestStage::Send, NUMBER_INTERNAL_ERROR);
    }

    StreamTarget target;
    WriteOrigin(request, target.url);
    channel.scratch.clear();
    for (const wchar_t c : host) channel.scratch += static_cast<char>(c);
    const ProxyChoice proxy = ChooseProxy(request.secure, channel.scratch);
    target.proxy = proxy.proxy;
    target.tunnel = proxy.route == ProxyChoice::Route::Tunnel;
    target.connectBound = BoundOf(request.bounds.connect);
    // The connection is known by where it goes and how.
    std::string key = target.url;
    key += '\n';
    key += static_cast<char>('0' + static_cast<int>(proxy.route));
    key += target.proxy;
    target.url += '/';

    RequestFrame frame;
    const std::size_t originLength = target.url.size() - 1;
    frame.origin = std::string_view(target.url).substr(0, originLength);
    frame.absolute = proxy.route == ProxyChoice::Route::Forward;
    frame.authorization = proxy.authorization;
    frame.agentLine = session->agentLine;
    frame.withBody = SendsBody(request);
    WriteRequestHead(request, frame, channel.request, channel.scratch);
    if (request.bodyLength > 0 && BodyGoesWithHead(request)) {
        channel.request.append(request.body, request.bodyLength);
    }

    // A request goes out once more, on a new connection, only when a kept connection failed
    // it in a way that cannot have applied it.
    bool kept = channel.Reusable(key);
    for (;;) {
        if (!kept) {
            const CURLcode connected = channel.Connect(target, key);
            if (connected != CURLE_OK) {
                return FailRequest(outcome, RequestStage::Send, ErrorFromCurl(connected));
            }
        }
        if (Exchange(lease, request, kept, outcome) == Exchanged::Over) return;
        channel.Close();
        kept = false;
    }
}
