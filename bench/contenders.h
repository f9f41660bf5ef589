// Building blocks of the scenarios: a library session or a libcurl handle doing one kind of
// request over and over, checking every answer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "curl_peer.h"
#include "harness.h"
#include "httplib_peer.h"
#include "same_job_peer.h"
#include "wire.h"

// Room for the largest body (1 MiB) and its zero byte.
inline constexpr std::size_t BODY_BUFFER_SIZE = 2 * 1024 * 1024;

// Body sizes of the files the server holds.
inline constexpr std::size_t SIZE_1K = 1024;
inline constexpr std::size_t SIZE_64K = 64 * 1024;
inline constexpr std::size_t SIZE_1M = 1024 * 1024;
// The answer to a POST and to a cookie request.
inline constexpr std::size_t POST_ANSWER_SIZE = 7;    // "posted\n"
inline constexpr std::size_t COOKIE_ANSWER_SIZE = 8;  // "cookies\n"

// Throws unless a request gave status 200 and the expected number of body bytes.
void Expect(const char* who, int status, std::size_t length, std::size_t expected);

// An open library session, closed when this goes.
class LibrarySession {
  public:
    LibrarySession();
    ~LibrarySession();
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;
    int handle() const { return handle_; }

    // One GET (or POST when body is not empty) into buffer; checks the answer.
    void Fetch(const std::wstring& url, const std::string& body, char* buffer, std::size_t capacity,
               std::size_t expected) const;

  private:
    int handle_;
};

// count requests of one kind on a library session / a libcurl handle.
Contender LibraryContender(std::shared_ptr<LibrarySession> session, std::wstring url,
                           std::string body, std::size_t expected);
Contender CurlContender(std::shared_ptr<CurlPeer> peer, std::string url, std::string body,
                        std::size_t expected);
// setCookies: how many Set-Cookie values each answer carries; the peer must have seen them.
Contender SameJobContender(std::shared_ptr<SameJobPeer> peer, std::string url, std::string body,
                           std::size_t expected, std::size_t setCookies = 0);
// GETs of path on a kept cpp-httplib client.
Contender HttplibContender(std::shared_ptr<HttplibPeer> peer, std::string path,
                           std::size_t expected);
Contender FloorContender(std::shared_ptr<SocketClient> client, std::size_t expected);

// The header lines of an http request as the https variant sends them: its Origin and Referer
// lines name the secure scheme.
std::vector<std::string> SecureLines(std::vector<std::string> lines);

// "name0=value0; name1=value1; ..." with count pairs.
std::wstring CookieText(const wchar_t* name, int count);

// A form body of exactly size bytes.
std::string FormBody(std::size_t size);
