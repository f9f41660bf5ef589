/*
 * Does a request through libcurl and also takes the answer's headers apart: status, redirect
 * target and cookies, which it sends back on later requests. Fetch clears the fields of the last
 * answer, sets the cookie line and starts the transfer, during which OnHeader and OnBody fill
 * those fields and the caller's buffer. MergeCookie runs only after a successful transfer and
 * updates cookies_, the one result that carries over between requests. The callbacks write to
 * members, so an object handles one request at a time.
 */
#include "same_job_peer.h"

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "curl_peer.h"
#include "harness.h"

namespace {

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // Line ends are stripped only at the back, where a header line has them: " a=1; Path=/\r\n"
    // becomes "a=1; Path=/".
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

SameJobPeer::SameJobPeer(const std::vector<std::string>& headerLines, const std::string& caFile) {
    // The same list builder as CurlPeer uses, so both peers send the same lines for the same
    // input.
    headers_ = PeerHeaderList(headerLines, acceptEncoding_);
    easy_ = curl_easy_init();
    if (easy_ == nullptr || headers_ == nullptr) throw BenchError("same-job peer: cannot set up");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &SameJobPeer::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &SameJobPeer::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // libcurl copies this string, so caFile need not outlive the constructor; the header list is
    // not copied and is kept until the destructor.
    if (!caFile.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, caFile.c_str());
    if (!acceptEncoding_.empty()) {
        curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, acceptEncoding_.c_str());
    }
}

SameJobPeer::~SameJobPeer() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
}

std::string SameJobPeer::CookieLine() const {
    std::string line;
    // Cookies go out in the order they were first stored, such as "a=1; b=2"; with none stored the
    // line is empty.
    for (const auto& [name, value] : cookies_) {
        if (!line.empty()) line += "; ";
        line += name + "=" + value;
    }
    return line;
}

// Called once per header line, the status line first; the line ends in CRLF.
std::size_t SameJobPeer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* peer = static_cast<SameJobPeer*>(self);
    const std::size_t bytes = size * count;
    // The data has no closing zero, so the string is built from its length.
    const std::string line(data, bytes);
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new answer (an interim 1xx comes before the final one): start over.
        const std::size_t space = line.find(' ');
        // In "HTTP/1.1 200 OK" the first space is at index 8 and atoi reads 200 from there,
        // stopping at the next space.
        peer->status_ = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        peer->location_.clear();
        peer->setCookies_.clear();
        return bytes;
    }
    const std::size_t colon = line.find(':');
    // The blank line that ends the headers has no colon and is passed over here.
    if (colon == std::string::npos) return bytes;
    const std::string name = line.substr(0, colon);
    // Header names compare without regard to case, as HTTP requires; HTTP/2 sends them in lower
    // case.
    if (strcasecmp(name.c_str(), "Set-Cookie") == 0) {
        peer->setCookies_.push_back(Trim(line.substr(colon + 1)));
    } else if (strcasecmp(name.c_str(), "Location") == 0 && peer->status_ >= 300 &&
               peer->status_ <= 399) {
        peer->location_ = Trim(line.substr(colon + 1));
    }
    return bytes;
}

std::size_t SameJobPeer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* peer = static_cast<SameJobPeer*>(self);
    const std::size_t bytes = size * count;
    // got_ grows by no more than the room left, so this difference cannot wrap.
    const std::size_t kept = std::min(bytes, peer->room_ - peer->got_);
    std::memcpy(peer->target_ + peer->got_, data, kept);
    peer->got_ += kept;
    return bytes;
}

// "name=value; Path=/; ...": the pair before the first ';' replaces the value of a cookie of
// that name, or joins the list at its end.
void SameJobPeer::MergeCookie(const std::string& setCookie) {
    const std::string pair = setCookie.substr(0, setCookie.find(';'));
    // Splits at the first '=', so a value may contain more of them: "id=a=b; Path=/" stores id
    // with "a=b".
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) return;
    const std::string name = Trim(pair.substr(0, equals));
    if (name.empty()) return;
    const std::string value = Trim(pair.substr(equals + 1));
    for (auto& cookie : cookies_) {
        // Cookie names are compared exactly, case included.
        if (cookie.first == name) {
            cookie.second = value;
            return;
        }
    }
    cookies_.emplace_back(name, value);
}

int SameJobPeer::Fetch(const std::string& url, const std::string& body, char* buffer,
                       std::size_t capacity, std::size_t& length) {
    target_ = buffer;
    room_ = capacity - 1;
    got_ = 0;
    // Remains 0 unless a status line arrives.
    status_ = 0;
    location_.clear();
    setCookies_.clear();
    cookieLine_ = CookieLine();
    // Null removes the cookie line set for an earlier request; the option would otherwise stay on
    // the reused handle.
    curl_easy_setopt(easy_, CURLOPT_COOKIE, cookieLine_.empty() ? nullptr : cookieLine_.c_str());
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    if (body.empty()) {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    const CURLcode result = curl_easy_perform(easy_);
    // Done before the result is checked, so after a failed transfer the buffer still holds
    // terminated text and length tells how much arrived.
    buffer[got_] = '\0';
    length = got_;
    // Leaves before the merge, so a failed transfer does not change the stored cookies.
    if (result != CURLE_OK) return -1;
    // Merged in order of arrival, so the last of two values for the same name wins.
    for (const std::string& value : setCookies_) MergeCookie(value);
    return status_;
}
