/*
 * Performs requests through libcurl with a fixed set of header lines and keeps the part of each
 * body that fits the caller's buffer. The constructor builds the header list and sets up one
 * handle, after which Fetch changes only the url and method, so the connection can be reused;
 * FetchOnce applies the same Configure to a short-lived handle. Both set target_, room_ and got_
 * before the transfer, because OnBody writes through them while it runs. That shared state limits
 * an object to one transfer at a time.
 */
#include "curl_peer.h"

#include <strings.h>
#include <cstring>

#include "harness.h"

curl_slist* PeerHeaderList(const std::vector<std::string>& headerLines,
                           std::string& acceptEncoding) {
    curl_slist* headers = nullptr;
    bool expect = false;
    for (const std::string& line : headerLines) {
        // The compared length includes the colon, so a longer name that merely starts with "Host"
        // is not dropped.
        if (strncasecmp(line.c_str(), "Host:", 5) == 0 ||
            strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
            continue;
        }
        if (strncasecmp(line.c_str(), "Expect:", 7) == 0) expect = true;
        // Asked for as a libcurl user who wants the answer decoded asks for it, as the
        // library does: libcurl then sends this same line and decodes what comes back.
        if (strncasecmp(line.c_str(), "Accept-Encoding:", 16) == 0) {
            // Skips the 16 characters of the name and colon, then spaces: "Accept-Encoding: gzip"
            // gives "gzip". A blank value leaves acceptEncoding untouched.
            const std::size_t value = line.find_first_not_of(' ', 16);
            if (value != std::string::npos) acceptEncoding = line.substr(value);
            continue;
        }
        headers = curl_slist_append(headers, line.c_str());
    }
    // libcurl would add "Expect: 100-continue" to a larger POST; the library's request had none.
    if (!expect) headers = curl_slist_append(headers, "Expect:");
    // Even with no header lines the list has its Expect entry, so a null result means that
    // appending failed. The caller frees the list.
    return headers;
}

CurlPeer::CurlPeer(const std::vector<std::string>& headerLines, const std::string& caFile)
    : caFile_(caFile) {
    // Must come before Configure, which reads the acceptEncoding_ filled in here.
    headers_ = PeerHeaderList(headerLines, acceptEncoding_);
    easy_ = curl_easy_init();
    if (easy_ == nullptr || headers_ == nullptr) throw BenchError("libcurl: cannot set up");
    Configure(easy_);
}

CurlPeer::~CurlPeer() {
    // The handle goes first: libcurl does not copy the header list, so the list must outlive every
    // handle that uses it.
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
}

void CurlPeer::Configure(CURL* easy) const {
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlPeer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Keeps libcurl from using signals, which do not mix with requests on several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (!caFile_.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile_.c_str());
    if (!acceptEncoding_.empty()) {
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, acceptEncoding_.c_str());
    }
}

std::size_t CurlPeer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* peer = static_cast<CurlPeer*>(self);
    const std::size_t bytes = size * count;
    const std::size_t kept = std::min(bytes, peer->room_ - peer->got_);
    std::memcpy(peer->target_ + peer->got_, data, kept);
    peer->got_ += kept;
    // Claims all bytes even when some were dropped, since a smaller number makes libcurl abort the
    // transfer. With room for 10 and 8 held, a chunk of 5 adds 2 and later ones add 0.
    return bytes;
}

int CurlPeer::Fetch(const std::string& url, const std::string& body, char* buffer,
                    std::size_t capacity, std::size_t& length) {
    target_ = buffer;
    // One byte is set aside for the closing zero, so capacity must be at least 1.
    room_ = capacity - 1;
    got_ = 0;
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    if (body.empty()) {
        // Needed on each GET because the reused handle would otherwise keep the method of an
        // earlier POST.
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else {
        // libcurl keeps only the pointer, so body must stay unchanged until the transfer ends; the
        // explicit size allows zero bytes in it.
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    if (curl_easy_perform(easy_) != CURLE_OK) return -1;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    buffer[got_] = '\0';
    length = got_;
    return static_cast<int>(status);
}

int CurlPeer::FetchOnce(const std::string& url, char* buffer, std::size_t capacity,
                        std::size_t& length) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return -1;
    Configure(easy);
    target_ = buffer;
    room_ = capacity - 1;
    got_ = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Stays -1 if the transfer fails; unlike in Fetch, the buffer is still terminated and length
    // set in that case.
    long status = -1;
    if (curl_easy_perform(easy) == CURLE_OK)
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    buffer[got_] = '\0';
    length = got_;
    return static_cast<int>(status);
}
