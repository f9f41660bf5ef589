// One request's libcurl transfer, split into WinHTTP's steps: send, receive the headers, read
// the body on demand. It runs on a multi handle taken from the session's pool and gives it
// back when it is destroyed; a transfer destroyed before its end drops its connection.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include "easy_setup.h"
#include "head_framing.h"
#include "header_lines.h"
#include "header_list.h"
#include "response_head.h"
#include "session_pool.h"
#include "wait_loop.h"

// The request options that WinHttpSetOption changes. Timeouts in milliseconds (0 or
// 0xFFFFFFFF: none), with WinHTTP's defaults; read again at every wait.
struct RequestOptions {
    DWORD connectTimeout = 60000;
    DWORD sendTimeout = 30000;
    DWORD receiveTimeout = 30000;
    // The whole response head, however steadily it trickles in (option 7, 90 s by default).
    DWORD receiveResponseTimeout = 90000;
    DWORD decompression = 0;  // WINHTTP_DECOMPRESSION_FLAG_* bits
    // Where the reader will read the body to and how much it takes (HintBodyBuffer): a decoded
    // body is placed there ahead of the reads and cut where the buffer ends.
    char* bodyBuffer = nullptr;
    std::size_t bodyCapacity = static_cast<std::size_t>(-1);
};

// What goes out: built by WinHttpOpenRequest and WinHttpAddRequestHeaders.
struct OutgoingRequest {
    std::string verb;
    std::string url;  // scheme://host:port/escaped-target
    bool secure = false;
    HeaderBlock headers;
};

class Transfer {
  public:
    Transfer(std::shared_ptr<SessionPool> pool, const RequestOptions& options);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Sets the transfer up with the request and its body (copied) and sends it: returns once
    // the request and its body have gone out. 0, or the error number of the connect, TLS or
    // send step. A failure after the connection was made is left for WaitHeaders to report.
    DWORD Send(const OutgoingRequest& request, const char* body, std::size_t bodyLength);
    // Waits for the final response headers: 0, or the error number.
    DWORD WaitHeaders();
    // Reads up to wanted body bytes into buffer, waiting for at least one; read 0 at the end
    // of the body. 0, or the error number (the same again on later calls).
    DWORD Read(char* buffer, std::size_t wanted, std::size_t& read);

    const ResponseHead& head() const { return head_; }

  private:
    DWORD Configure(const OutgoingRequest& request, const char* body, std::size_t bodyLength);
    bool RequestWentOut() const;
    std::size_t TakeSpill(char* buffer, std::size_t wanted);
    // Hands over decoded bytes placed in the reader's buffer ahead of this read.
    std::size_t TakePlaced(char* buffer, std::size_t wanted);
    // Hands body bytes to the reader's buffer, the rest to the spill; false when out of memory.
    bool Deliver(const char* data, std::size_t length);
    DWORD ErrorOfEnd() const;
    // True when libcurl decodes the body: more can come out of one network read than fits in
    // any bound.
    bool Decoding() const;
    // The error a wait ended with (ERROR_SUCCESS when it reached its goal), or false when the
    // transfer itself ended first and the caller must look at how.
    bool Settled(WaitOutcome outcome, DWORD& error) const;

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnConnected(void* self, char*, char*, int, int);

    std::shared_ptr<SessionPool> pool_;
    const RequestOptions& options_;
    PooledMulti multi_;
    CURL* easy_ = nullptr;
    EasySetup setup_;              // what easy_ is set up for, given back to the pool with it
    LinkedHeaderList headerList_;  // CURLOPT_HTTPHEADER's list
    bool added_ = false;
    bool connected_ = false;
    curl_off_t bodyLength_ = 0;
    TransferEnd end_;
    CURLMcode multiError_ = CURLM_OK;
    DWORD readError_ = 0;
    bool outOfMemory_ = false;    // a callback could not store what it was given
    bool cut_ = false;            // the decoded body was cut where the reader's capacity ends
    bool headUnread_ = false;     // a body came while our reading of the head had not ended
    std::size_t bodyTaken_ = 0;   // decoded body bytes delivered, held or placed so far
    std::size_t placedRead_ = 0;  // of the bytes placed in the reader's buffer, those read
    HeadFraming framing_;         // Content-Length and Content-Encoding of the final head
    std::size_t headBytes_ = 0;   // bytes of response head so far, 1xx blocks included
    ResponseHead head_;

    // Body bytes go straight into the reader's buffer while a Read runs. What one callback
    // brings beyond that waits in the spill; a further callback while the spill holds bytes
    // pauses the transfer, so the spill never holds more than one callback's worth, unless
    // the body is decoded (see OnBody).
    char* target_ = nullptr;
    std::size_t room_ = 0;
    std::size_t delivered_ = 0;
    std::string spill_;
    std::size_t spillRead_ = 0;
    bool paused_ = false;
};
