#include "request_common.h"

#include "error_numbers.h"
#include "request/url_limits.h"
#include "text/header_text.h"
#include "tls_policy.h"
#include "trust_store.h"
#include "utf8_codec.h"

bool IsVerb(std::wstring_view verb, std::wstring_view name) {
    if (verb.size() != name.size()) return false;
    for (std::size_t i = 0; i < verb.size(); ++i) {
        if (verb[i] != name[i]) return false;
    }
    return true;
}

bool SendsBody(const RequestDescription& request) {
    return request.bodyLength > 0 || IsVerb(request.verb != nullptr ? request.verb : L"", L"POST");
}

bool RefusedUpFront(PlatformSession* session, const RequestDescription& request,
                    RequestOutcome& outcome) {
    // Only http and https are served; the scheme must say what secure says.
    const std::wstring_view scheme(request.scheme != nullptr ? request.scheme : L"",
                                   request.scheme != nullptr ? request.schemeLength : 0);
    if (!EqualsIgnoringAsciiCase(scheme, request.secure ? L"https" : L"http")) {
        FailRequest(outcome, RequestStage::Url, NUMBER_UNRECOGNIZED_SCHEME);
        return true;
    }
    // The core's URL limits hold for a description from anywhere: one past them is refused
    // here too, with the number the core gives for it.
    if (request.host == nullptr ||
        std::char_traits<wchar_t>::length(request.host) > MAX_HOST_UNITS ||
        request.targetLength > MAX_TARGET_UNITS) {
        FailRequest(outcome, RequestStage::Url, PLATFORM_ERROR_INSUFFICIENT_BUFFER);
        return true;
    }
    if (session == nullptr) {
        FailRequest(outcome, RequestStage::Connect, 0);
        return true;
    }
    // The verb starts the request line: it must be a token, or it could add to it.
    if (!IsToken(std::wstring_view(request.verb != nullptr ? request.verb : L""))) {
        FailRequest(outcome, RequestStage::Open, 0);
        return true;
    }
    return false;
}

TlsSetup WantedTls() {
    TlsSetup wanted;
    if (SharedTrustInUse()) {
        wanted.shared = true;
        return wanted;
    }
    const TrustStore store = TrustStoreFromEnvironment();
    if (store.file != nullptr) wanted.caFile = store.file;
    if (store.path != nullptr) wanted.caPath = store.path;
    wanted.directoryOnly = SystemDirectoryAlone(store);
    return wanted;
}

void FailRequest(RequestOutcome& outcome, RequestStage stage, std::uint32_t error) {
    outcome.failedAt = stage;
    outcome.error = error;
    if (error != 0) SetThreadLastError(error);
}

void FailBody(RequestOutcome& outcome, std::uint32_t error) {
    outcome.bodyEnd = BodyEnd::Failed;
    outcome.bodyError = error;
    if (error != 0) SetThreadLastError(error);
}

void PublishHead(const HeadReader& head, RequestOutcome& outcome) {
    outcome.headArrived = true;
    outcome.status = head.status();
    outcome.location.clear();
    if (head.status() >= 300 && head.status() <= 399) AppendWide(head.location(), outcome.location);
    outcome.setCookies.clear();
    outcome.setCookies.reserve(head.cookieCount());
    // Cookie bytes that are no UTF-8 (a legacy server's Latin-1, say) are held, so that the
    // Cookie line gives them back as they came.
    for (std::size_t i = 0; i < head.cookieCount(); ++i) {
        AppendWideHoldingBytes(head.cookie(i), outcome.setCookies.emplace_back());
    }
}
