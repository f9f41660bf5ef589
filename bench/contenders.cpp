/*
 * Turns each kind of client into a Contender whose run(count) repeats one request and hands status
 * and body length to Expect, so a wrong answer ends the run with a BenchError instead of being
 * counted. The lambdas copy the shared pointer and their other arguments, which keeps the session
 * or handle alive as long as the Contender. Bodies land in a buffer owned by the calling thread.
 * The remaining functions build request text for the scenarios.
 */
#include "contenders.h"

#include "VelmoranthHttp.h"

namespace {

// One body buffer per thread: the scenarios on threads each use their own.
char* ThreadBuffer() {
    // Allocated on a thread's first call and not resized afterwards, so the pointer stays good
    // until that thread ends; the thread's next request overwrites the contents.
    thread_local std::vector<char> buffer(BODY_BUFFER_SIZE);
    return buffer.data();
}

}  // namespace

void Expect(const char* who, int status, std::size_t length, std::size_t expected) {
    if (status != 200 || length != expected) {
        throw BenchError(std::string(who) + ": status " + std::to_string(status) + ", " +
                         std::to_string(length) + " body bytes (wanted 200, " +
                         std::to_string(expected) + ")");
    }
}

LibrarySession::LibrarySession() : handle_(HttpInit()) {
    // Throwing from the constructor skips the destructor, so HttpClose is not called with 0.
    if (handle_ == 0) throw BenchError("library: HttpInit failed");
}

LibrarySession::~LibrarySession() {
    HttpClose(handle_);
}

void LibrarySession::Fetch(const std::wstring& url, const std::string& body, char* buffer,
                           std::size_t capacity, std::size_t expected) const {
    // Goes in as the room in buffer and comes back as the body length.
    int length = static_cast<int>(capacity);
    // An empty body selects GET, so a POST without a body cannot be asked for.
    const int status = body.empty() ? HttpGet(handle_, url.c_str(), buffer, &length)
                                    : HttpPost(handle_, url.c_str(), body.data(),
                                               static_cast<int>(body.size()), buffer, &length);
    Expect("library", status, static_cast<std::size_t>(length), expected);
}

Contender LibraryContender(std::shared_ptr<LibrarySession> session, std::wstring url,
                           std::string body, std::size_t expected) {
    return Contender{"VelmoranthHttp", [=](int count) {
                         // Taken inside the lambda so that the buffer belongs to the thread
                         // calling run, not to the one that built the Contender.
                         char* buffer = ThreadBuffer();
                         for (int i = 0; i < count; ++i) {
                             session->Fetch(url, body, buffer, BODY_BUFFER_SIZE, expected);
                         }
                     }};
}

Contender CurlContender(std::shared_ptr<CurlPeer> peer, std::string url, std::string body,
                        std::size_t expected) {
    return Contender{"libcurl easy", [=](int count) {
                         char* buffer = ThreadBuffer();
                         for (int i = 0; i < count; ++i) {
                             std::size_t length = 0;
                             const int status =
                                 peer->Fetch(url, body, buffer, BODY_BUFFER_SIZE, length);
                             Expect("libcurl", status, length, expected);
                         }
                     }};
}

Contender SameJobContender(std::shared_ptr<SameJobPeer> peer, std::string url, std::string body,
                           std::size_t expected, std::size_t setCookies) {
    return Contender{
        "same-job peer", [=](int count) {
            char* buffer = ThreadBuffer();
            for (int i = 0; i < count; ++i) {
                std::size_t length = 0;
                const int status = peer->Fetch(url, body, buffer, BODY_BUFFER_SIZE, length);
                Expect("same-job peer", status, length, expected);
                // The count describes the last answer, so it has to be read before the next Fetch.
                if (peer->setCookieCount() != setCookies) {
                    throw BenchError("same-job peer: " + std::to_string(peer->setCookieCount()) +
                                     " Set-Cookie values (wanted " + std::to_string(setCookies) +
                                     ")");
                }
            }
        }};
}

Contender HttplibContender(std::shared_ptr<HttplibPeer> peer, std::string path,
                           std::size_t expected) {
    return Contender{"cpp-httplib", [=](int count) {
                         char* buffer = ThreadBuffer();
                         for (int i = 0; i < count; ++i) {
                             std::size_t length = 0;
                             const int status = peer->Fetch(path, buffer, BODY_BUFFER_SIZE, length);
                             Expect("cpp-httplib", status, length, expected);
                         }
                     }};
}

// No URL or body is passed: the client was given its request head when it was made.
Contender FloorContender(std::shared_ptr<SocketClient> client, std::size_t expected) {
    return Contender{"socket floor", [=](int count) {
                         char* buffer = ThreadBuffer();
                         for (int i = 0; i < count; ++i) {
                             std::size_t length = 0;
                             const int status = client->Fetch(buffer, BODY_BUFFER_SIZE, length);
                             Expect("socket floor", status, length, expected);
                         }
                     }};
}

std::vector<std::string> SecureLines(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        const std::size_t at = line.find("http://");
        if (at != std::string::npos) line.replace(at, 7, "https://");
    }
    return lines;
}

std::wstring CookieText(const wchar_t* name, int count) {
    std::wstring text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += L"; ";
        text.append(name).append(std::to_wstring(i)).append(L"=value").append(std::to_wstring(i));
    }
    return text;
}

std::string FormBody(std::size_t size) {
    std::string body;
    for (int field = 0; body.size() < size; ++field) {
        if (!body.empty()) body += '&';
        body += "field" + std::to_string(field) + "=value+" + std::to_string(field * 7919);
    }
    // The loop stops at or past size, so this cuts and does not pad. For size 20 the two fields
    // make 32 bytes, cut to "field0=value+0&field". Size 0 gives an empty body, which Fetch would
    // send as a GET.
    body.resize(size);
    return body;
}
