// The same-job peer: libcurl's easy interface as a host author would use it to get what the
// library gives for each request. One reused handle sending the plain peer's header set, plus
// a header callback that keeps the status, the Location of a 3xx answer and every Set-Cookie
// value, and a cookie list (updated by name) rendered into the Cookie line of each request.
// Short and plain on purpose: neither slowed down nor tuned.
#pragma once

#include <curl/curl.h>

#include <string>
#include <utility>
#include <vector>

class SameJobPeer {
  public:
    // headerLines and caFile as for CurlPeer.
    SameJobPeer(const std::vector<std::string>& headerLines, const std::string& caFile);
    ~SameJobPeer();
    SameJobPeer(const SameJobPeer&) = delete;
    SameJobPeer& operator=(const SameJobPeer&) = delete;

    // One GET (body empty) or POST of url, with the cookie list as the Cookie line; the body
    // goes into buffer (at most capacity - 1 bytes and a zero byte). Returns the status the
    // header callback kept (-1 when the transfer failed); length the bytes kept.
    int Fetch(const std::string& url, const std::string& body, char* buffer, std::size_t capacity,
              std::size_t& length);

    // What the last answer left: its Location (3xx only) and how many Set-Cookie values it had.
    const std::string& location() const { return location_; }
    std::size_t setCookieCount() const { return setCookies_.size(); }
    // The cookie list and the Cookie line it renders ("a=1; b=2").
    const std::vector<std::pair<std::string, std::string>>& cookies() const { return cookies_; }
    std::string CookieLine() const;

  private:
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    void MergeCookie(const std::string& setCookie);

    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string acceptEncoding_;
    std::string cookieLine_;  // kept alive for the transfer
    int status_ = 0;
    std::string location_;
    std::vector<std::string> setCookies_;
    std::vector<std::pair<std::string, std::string>> cookies_;
    char* target_ = nullptr;
    std::size_t room_ = 0;
    std::size_t got_ = 0;
};
