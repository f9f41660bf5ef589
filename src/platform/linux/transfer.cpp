#include "transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>

#include "error_map.h"

namespace {

// The most response head WinHTTP takes by default (its MAX_RESPONSE_HEADER_SIZE); a larger
// head fails the receive with ERROR_WINHTTP_HEADER_SIZE_OVERFLOW.
constexpr std::size_t MAX_RESPONSE_HEAD = 64 * 1024;

// libcurl reads a connect timeout of 0 as its own default of 300 s: "none" is the largest.
constexpr long CONNECT_UNBOUNDED_MS = 0x7FFFFFFF;

// TLS versions in a WINHTTP_FLAG_SECURE_PROTOCOL_* mask, lowest first, as libcurl names them.
struct TlsVersion {
    DWORD flag;
    long minimum;
    long maximum;
};
constexpr TlsVersion TLS_VERSIONS[] = {
    {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1, CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0},
    {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1, CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1},
    {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2, CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2},
    {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3, CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3},
};

// CURLOPT_SSLVERSION for a mask: the range from its lowest to its highest TLS version (a gap
// cannot be expressed). 0 when the mask names no TLS version.
long SslVersionRange(DWORD mask) {
    long minimum = 0;
    long maximum = 0;
    for (const TlsVersion& version : TLS_VERSIONS) {
        if ((mask & version.flag) == 0) continue;
        if (minimum == 0) minimum = version.minimum;
        maximum = version.maximum;
    }
    return minimum | maximum;
}

bool HasHeader(const std::vector<HeaderLine>& headers, const char* name) {
    for (const HeaderLine& header : headers) {
        if (header.name.size() == std::strlen(name) &&
            std::equal(header.name.begin(), header.name.end(), name,
                       [](char a, char b) { return (a | 0x20) == (b | 0x20); })) {
            return true;
        }
    }
    return false;
}

bool IsHeaderSafe(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

// The request's header lines for CURLOPT_HTTPHEADER, with libcurl's own Accept, Expect and
// Content-Type switched off unless the caller set them, and the session's User-Agent unless
// the caller set one. A value-less header is written "Name;" so libcurl sends it empty.
// The lines go into text, each zero-terminated, and the list's nodes point into it: libcurl
// only reads the list, so no line is allocated and copied on its own.
void BuildHeaderList(const std::vector<HeaderLine>& headers, const std::string& agent,
                     std::string& text, std::vector<curl_slist>& nodes) {
    std::vector<std::size_t> starts;
    starts.reserve(headers.size() + 4);
    std::size_t size = agent.size() + 64;  // room for the lines added below
    for (const HeaderLine& header : headers) size += header.name.size() + header.value.size() + 3;
    text.reserve(size);
    const auto line = [&](std::initializer_list<std::string_view> parts) {
        starts.push_back(text.size());
        for (std::string_view part : parts) text.append(part);
        text.push_back('\0');
    };
    for (const HeaderLine& header : headers) {
        if (header.value.empty()) {
            line({header.name, ";"});
        } else {
            line({header.name, ": ", header.value});
        }
    }
    for (const char* name : {"Accept", "Expect", "Content-Type"}) {
        if (!HasHeader(headers, name)) line({name, ":"});
    }
    if (!agent.empty() && IsHeaderSafe(agent) && !HasHeader(headers, "User-Agent")) {
        line({"User-Agent: ", agent});
    }
    nodes.resize(starts.size());  // text is complete: its addresses hold from here on
    for (std::size_t i = 0; i < starts.size(); ++i) {
        nodes[i].data = text.data() + starts[i];
        nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
}

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

Transfer::Transfer(std::shared_ptr<SessionPool> pool, const RequestOptions& options)
    : pool_(std::move(pool)), options_(options) {}

Transfer::~Transfer() {
    if (easy_ != nullptr) {
        // Removing an unfinished transfer closes its connection rather than pool it.
        if (added_) curl_multi_remove_handle(multi_, easy_);
        // The handle of a transfer that ended cleanly serves the session's next request.
        if (end_.finished && end_.result == CURLE_OK && !paused_) {
            pool_->GiveEasy(easy_);
        } else {
            curl_easy_cleanup(easy_);
        }
    }
    if (multi_ != nullptr) pool_->Give(multi_);
}

DWORD Transfer::Configure(const OutgoingRequest& request, const char* body,
                          std::size_t bodyLength) {
    CURLcode result = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (result == CURLE_OK) result = curl_easy_setopt(easy_, option, value);
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
    set(CURLOPT_PREREQDATA, this);
    const DWORD connectBound = WaitBound(options_.connectTimeout);
    set(CURLOPT_CONNECTTIMEOUT_MS,
        connectBound == NO_TIMEOUT ? CONNECT_UNBOUNDED_MS : static_cast<long>(connectBound));

    const bool gzip = (options_.decompression & WINHTTP_DECOMPRESSION_FLAG_GZIP) != 0;
    const bool deflate = (options_.decompression & WINHTTP_DECOMPRESSION_FLAG_DEFLATE) != 0;
    if (gzip || deflate) {
        set(CURLOPT_ACCEPT_ENCODING, gzip && deflate ? "gzip, deflate" : gzip ? "gzip" : "deflate");
    }

    bodyLength_ = static_cast<curl_off_t>(bodyLength);
    if (request.verb == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (bodyLength > 0 || request.verb == "POST" || request.verb == "PUT") {
        // Sent with Content-Length, 0 included; copied, as libcurl may send it again on a
        // fresh connection when a kept-alive one turns out closed.
        set(CURLOPT_POSTFIELDSIZE_LARGE, bodyLength_);
        set(CURLOPT_COPYPOSTFIELDS, bodyLength > 0 ? body : "");
        if (request.verb != "POST") set(CURLOPT_CUSTOMREQUEST, request.verb.c_str());
    } else if (request.verb != "GET") {
        set(CURLOPT_CUSTOMREQUEST, request.verb.c_str());
    }

    if (request.secure) {
        const DWORD protocols = pool_->SecureProtocols();
        if (protocols != 0) {
            const long range = SslVersionRange(protocols);
            if (range == 0) return ERROR_WINHTTP_SECURE_FAILURE;  // no TLS version allowed
            set(CURLOPT_SSLVERSION, range);
        }
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        // OpenSSL's own convention for another trust store, which libcurl does not read.
        if (const char* file = NonEmptyEnv("SSL_CERT_FILE")) set(CURLOPT_CAINFO, file);
        if (const char* dir = NonEmptyEnv("SSL_CERT_DIR")) set(CURLOPT_CAPATH, dir);
    }

    BuildHeaderList(request.headers, pool_->agent(), headerText_, headerNodes_);
    set(CURLOPT_HTTPHEADER, headerNodes_.data());
    return result == CURLE_OK ? ERROR_SUCCESS : ErrorFromCurl(result);
}

DWORD Transfer::Send(const OutgoingRequest& request, const char* body, std::size_t bodyLength) {
    multi_ = pool_->Take();
    if (multi_ == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    easy_ = pool_->TakeEasy();
    if (easy_ == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    const DWORD error = Configure(request, body, bodyLength);
    if (error != ERROR_SUCCESS) return error;
    const CURLMcode added = curl_multi_add_handle(multi_, easy_);
    if (added != CURLM_OK) return ErrorFromCurlMulti(added);
    added_ = true;

    // Until the connection (TLS included) is up, libcurl's connect timeout applies; from then
    // on the send timeout bounds each wait for room to send.
    DWORD waitError = ERROR_SUCCESS;
    if (Settled(RunTransfer(
                    multi_, end_, [this] { return RequestWentOut(); },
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
                    multi_, end_, [this] { return head_.complete(); },
                    [this] { return WaitBound(options_.receiveTimeout); }, &multiError_),
                error)) {
        return error;
    }
    return end_.result == CURLE_OK ? ERROR_WINHTTP_INVALID_SERVER_RESPONSE : ErrorOfEnd();
}

DWORD Transfer::Read(char* buffer, std::size_t wanted, std::size_t& read) {
    read = 0;
    if (readError_ != ERROR_SUCCESS) return readError_;
    if (wanted == 0) return ERROR_SUCCESS;
    read = TakeSpill(buffer, wanted);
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
            multi_, end_, [this] { return delivered_ > 0; },
            [this] { return WaitBound(options_.receiveTimeout); }, &multiError_);
    }
    target_ = nullptr;
    room_ = 0;
    read = delivered_;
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

DWORD Transfer::ErrorOfEnd() const {
    if (outOfMemory_) return ERROR_NOT_ENOUGH_MEMORY;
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
    try {
        transfer->head_.AddLine(std::string_view(data, size * count));
    } catch (...) {
        transfer->outOfMemory_ = true;
        return 0;  // libcurl ends the transfer
    }
    return size * count;
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    if (transfer->spillRead_ < transfer->spill_.size()) {
        transfer->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;  // handed over again once the spill has been read
    }
    const std::size_t direct = std::min(length, transfer->room_);
    if (direct > 0) {
        std::memcpy(transfer->target_ + transfer->delivered_, data, direct);
        transfer->delivered_ += direct;
        transfer->room_ -= direct;
    }
    try {
        transfer->spill_.assign(data + direct, length - direct);
    } catch (...) {
        transfer->outOfMemory_ = true;
        return 0;
    }
    return length;
}

int Transfer::OnConnected(void* self, char*, char*, int, int) {
    static_cast<Transfer*>(self)->connected_ = true;
    return CURL_PREREQFUNC_OK;
}
