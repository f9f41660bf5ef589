// The peer: libcurl's easy interface used directly, one handle reused for every request,
// sending the header lines the library sends. The Accept-Encoding line is asked for with
// CURLOPT_ACCEPT_ENCODING, so that the peer decodes a compressed answer as the library does.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

// The header list a peer sends for headerLines: Host and Content-Length are left to libcurl,
// an Accept-Encoding value goes to acceptEncoding (for CURLOPT_ACCEPT_ENCODING) instead, and an
// empty "Expect:" keeps libcurl from adding 100-continue when the library's request had none.
curl_slist* PeerHeaderList(const std::vector<std::string>& headerLines,
                           std::string& acceptEncoding);

class CurlPeer {
  public:
    // headerLines: "Name: value" lines as the library sent them (Host and Content-Length are
    // left to libcurl). caFile: the CA to trust for https, or empty.
    CurlPeer(const std::vector<std::string>& headerLines, const std::string& caFile);
    ~CurlPeer();
    CurlPeer(const CurlPeer&) = delete;
    CurlPeer& operator=(const CurlPeer&) = delete;

    // One GET (body empty) or POST of url, the response body going into buffer (at most
    // capacity - 1 bytes, as the library stores it). Returns the status; length the bytes kept.
    int Fetch(const std::string& url, const std::string& body, char* buffer, std::size_t capacity,
              std::size_t& length);

    // One request on a handle made and cleaned up for it alone (session churn).
    int FetchOnce(const std::string& url, char* buffer, std::size_t capacity, std::size_t& length);

  private:
    void Configure(CURL* easy) const;
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);

    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string caFile_;
    std::string acceptEncoding_;  // empty: no decoding asked for
    char* target_ = nullptr;
    std::size_t room_ = 0;
    std::size_t got_ = 0;
};
