/*
 * Drives sessions of the library from several threads at once and checks that none sees another's
 * state. A worker owns one session at a time and cycles it through four kinds of request,
 * comparing each answer with the cookies, agent, body or redirect target it tracks itself. Churn
 * threads meanwhile open, check and close short-lived sessions, competing for the same slots. The
 * route methods give the URL and the expected answer for either kind of server, so the workers
 * need not know which one runs. Failures from all threads meet in the shared statistics, where a
 * mutex guards the texts.
 */
#include "load_run.h"

#include <cstring>
#include <thread>

#include "texts.h"
#include "whole_text.h"

namespace load {
namespace {

// Caps the stored texts only; failures past the twentieth are still counted.
constexpr std::size_t KEEP_TEXTS = 20;
constexpr int SIZES[] = {1, 1000, 4096, 20000, 65536};
// Guard bytes placed behind the capacity that the library is told about.
constexpr int CANARY_BYTES = 16;
constexpr char CANARY = '\x5A';
const std::string FRESH_ERROR = "WinHTTP error: 0 (0x00000000)";

using vhtest::Pattern;
using vhtest::Widen;

// A copy-out text read whole: the size first, then the text with one byte to spare.
std::string ReadText(int handle, vhtest::CopyOutFn copyOut) {
    return vhtest::CopyOutWhole(copyOut, handle).text;
}

// The zero-filled buffer makes the result an empty string if the call writes nothing.
std::string LastError(const VhApi& api, int handle) {
    char text[64] = {};
    int length = sizeof text;
    api.GetLastError(handle, text, &length);
    return text;
}

// One worker's session and what it must hold.
class Worker {
  public:
    // Odd workers use HTTPS when an HTTPS port is given, so with 32 sessions 16 use each scheme.
    Worker(Shared& shared, int index)
        : s_(shared),
          api_(shared.api),
          index_(index),
          tls_(shared.options.httpsPort != 0 && index % 2 == 1) {}

    // The request number i runs on across reopenings, so a new session continues the four-step
    // cycle where the old one stopped. With reopenEvery at 100, sessions are opened at requests 0,
    // 100, 200 and so on, and also after a failed step.
    void Run() {
        long i = 0;
        bool reopen = true;
        for (; i < s_.options.requests && !s_.TimeUp(); ++i) {
            if (reopen || i % s_.options.reopenEvery == 0) {
                if (!Open()) break;
                reopen = false;
            }
            // A failure leaves the session's state in doubt: the next request starts afresh.
            if (!Step(i)) reopen = true;
            s_.stats.requests.fetch_add(1, std::memory_order_relaxed);
        }
        // Reached with requests left over when time ran out or no slot came free; with untilTime
        // set, neither counts as a failure here.
        if (i < s_.options.requests && !s_.options.untilTime) {
            s_.stats.workersShort.fetch_add(1);
            Fail("stopped after " + std::to_string(i) + " requests");
        }
        if (handle_ > 0) {
            // After a failed last step cookies_ may no longer match the session, so the check is
            // skipped; the close is not.
            if (!reopen) Expect("cookies at the end", Cookies(), cookies_);
            api_.Close(handle_);
        }
    }

  private:
    // Returns false only if no slot came free before the time was up. A mismatch in a new session
    // is recorded as a failure, but the worker carries on with that session.
    bool Open() {
        if (handle_ > 0) {
            api_.Close(handle_);
            // A host that closes a session and opens one later: the slot is free meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        handle_ = api_.Init();
        // A handle of 0 means that every slot is taken, which is normal beside the churn threads,
        // so it waits and tries again.
        while (handle_ == 0) {
            s_.stats.reopenWaits.fetch_add(1, std::memory_order_relaxed);
            if (s_.TimeUp()) {
                Fail("no free slot until the end of the run");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            handle_ = api_.Init();
        }
        s_.stats.reopens.fetch_add(1, std::memory_order_relaxed);
        ++generation_;
        // Whoever had the slot before, the session starts clean.
        Expect("cookies of a new session", Cookies(), "");
        Expect("location of a new session", ReadText(handle_, api_.GetLocation), "");
        // Read after the cookies and the location, so those two calls must also leave the last
        // error as it was.
        Expect("last error of a new session", LastError(api_, handle_), FRESH_ERROR);
        agent_ = "Load/" + std::to_string(index_);
        api_.SetUserAgent(handle_, Widen(agent_).c_str());
        // Worker and generation make the value unique, as in "owner=w3g2", so a cookie left by any
        // other session, even this worker's previous one, shows up as a mismatch.
        cookies_ = owner_ = "owner=w" + std::to_string(index_) + "g" + std::to_string(generation_);
        api_.SetCookies(handle_, Widen(owner_).c_str());
        return true;
    }

    // Worker 2 at i = 5 uses the tag "w2-5" and takes the echo step, as 5 % 4 is 1. The echo step
    // checks the cookie that the POST before it set, or the owner cookie alone if the session was
    // reopened in between.
    bool Step(long i) {
        const std::string tag = "w" + std::to_string(index_) + "-" + std::to_string(i);
        const Routes& routes = s_.routes;
        switch (i % 4) {
            case 0: {  // POST that sets a cookie
                const std::string form = "n=" + std::to_string(i);
                if (!Request(tag, routes.SetCookie(tls_, i), &form, 64, 200)) return false;
                // The new seen value replaces the earlier one and follows the owner cookie: after
                // i = 4 the session must hold "seen=4" and no longer "seen=0".
                cookies_ = owner_ + "; seen=" + std::to_string(i);
                return Expect(tag + " body", body_, routes.SetCookieBody(i));
            }
            case 1: {  // the server says what it received
                if (!Request(tag, routes.Echo(tls_), nullptr, 4096, 200)) return false;
                std::string cookie, agent;
                if (!routes.ReadEcho(body_, cookie, agent)) return Fail(tag + ": not an echo");
                return Expect(tag + " Cookie sent", cookie, cookies_) &&
                       Expect(tag + " User-Agent sent", agent, agent_);
            }
            case 2: {  // a body of known bytes, read into a buffer of exactly its size
                // Adding the index makes workers at the same i ask for different sizes. Worker 0
                // at i = 14 takes entry 3, 20000 bytes, with a capacity of 20001 to leave room for
                // the terminator.
                const int size = SIZES[(i / 4 + index_) % std::size(SIZES)];
                if (!Request(tag, routes.Bytes(tls_, size), nullptr, size + 1, 200)) return false;
                if (body_.size() != static_cast<std::size_t>(size) ||
                    body_ != Pattern(body_.size())) {
                    return Fail(tag + ": body of " + std::to_string(body_.size()) +
                                " bytes is not the pattern of " + std::to_string(size));
                }
                return Expect(tag + " cookies", Cookies(), cookies_);
            }
            default: {  // a redirect, not followed
                if (!Request(tag, routes.Redirect(tls_, tag), nullptr, 256, 302)) return false;
                return Expect(tag + " location", ReadText(handle_, api_.GetLocation), "/to/" + tag);
            }
        }
    }

    // One request; the body read into body_. Checks the status, the count and the canaries.
    bool Request(const std::string& tag, const std::wstring& url, const std::string* form,
                 int capacity, int status) {
        // Filling the whole buffer with a non-zero byte also exposes a missing terminator, since
        // no zero from an earlier request can stand in for it.
        buffer_.assign(static_cast<std::size_t>(capacity) + CANARY_BYTES, CANARY);
        int length = capacity;
        const int result = form != nullptr
                               ? api_.Post(handle_, url.c_str(), form->data(),
                                           static_cast<int>(form->size()), buffer_.data(), &length)
                               : api_.Get(handle_, url.c_str(), buffer_.data(), &length);
        if (result != status) {
            return Fail(tag + ": result " + std::to_string(result) + " (" +
                        LastError(api_, handle_) + ")");
        }
        // A count equal to the capacity is refused too, as the terminator would then lie outside
        // it.
        if (length < 0 || length >= capacity || buffer_[static_cast<std::size_t>(length)] != '\0') {
            return Fail(tag + ": count " + std::to_string(length) + " for capacity " +
                        std::to_string(capacity));
        }
        for (std::size_t k = static_cast<std::size_t>(capacity); k < buffer_.size(); ++k) {
            if (buffer_[k] != CANARY) return Fail(tag + ": written past the capacity");
        }
        body_.assign(buffer_.data(), static_cast<std::size_t>(length));
        return true;
    }

    std::string Cookies() const { return ReadText(handle_, api_.GetCookies); }

    // Compares the full strings but reports 200 characters of each, so two long texts that differ
    // later look alike in the message.
    bool Expect(const std::string& what, const std::string& got, const std::string& expected) {
        if (got == expected) return true;
        return Fail(what + ": \"" + got.substr(0, 200) + "\", expected \"" +
                    expected.substr(0, 200) + "\"");
    }

    // Always returns false, so that a check can record its failure and end with one return
    // statement.
    bool Fail(const std::string& what) {
        s_.stats.Fail("worker " + std::to_string(index_) + ": " + what);
        return false;
    }

    Shared& s_;
    const VhApi& api_;
    const int index_;
    const bool tls_;
    // 0 while no session is open; Run and Open close only a positive handle.
    int handle_ = 0;
    int generation_ = 0;
    // owner_ is the cookie set at opening; cookies_ is everything the session should hold now.
    std::string owner_, cookies_, agent_, body_;
    std::vector<char> buffer_;
};

}  // namespace

void Stats::Fail(const std::string& what) {
    failures.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex_);
    if (texts_.size() < KEEP_TEXTS) texts_.push_back(what);
}

// Returns a copy made under the lock, so the caller can go through it while other threads still
// add texts.
std::vector<std::string> Stats::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

std::wstring Routes::Url(bool tls, const std::string& path) const {
    const int port = tls ? options_.httpsPort : options_.httpPort;
    return Widen(std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) +
                 path);
}

// The test server is given the whole cookie in v, where %3D stands for "=", so n = 8 arrives as
// "seen=8"; the other server gets the number alone.
std::wstring Routes::SetCookie(bool tls, long n) const {
    const std::string value = std::to_string(n);
    return Url(tls,
               options_.server == "nginx" ? "/set?n=" + value : "/setcookie?v=seen%3D" + value);
}

std::string Routes::SetCookieBody(long n) const {
    return options_.server == "nginx" ? "set " + std::to_string(n) + "\n" : "set 1\n";
}

std::wstring Routes::Echo(bool tls) const {
    return Url(tls, "/echo");
}

// A header that is absent leaves its string empty, which then fails the caller's comparison.
// Returns false only when the expected separator is not found.
bool Routes::ReadEcho(const std::string& body, std::string& cookie, std::string& agent) const {
    if (options_.server == "nginx") {  // "<Cookie>\n<User-Agent>"
        const std::size_t newline = body.find('\n');
        if (newline == std::string::npos) return false;
        cookie = body.substr(0, newline);
        agent = body.substr(newline + 1);
        return true;
    }
    // The test server's echo: the request line and header lines as received.
    const std::size_t end = body.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    cookie.clear();
    agent.clear();
    // Starts behind the request line and stops at the blank line. For "GET /echo HTTP/1.1",
    // "Cookie: a=1" and the blank line, it starts at 20, finds the line's end at 31 and stops at
    // 33, which is end + 2.
    for (std::size_t at = body.find("\r\n") + 2; at < end + 2;) {
        const std::size_t next = body.find("\r\n", at);
        const std::string line = body.substr(at, next - at);
        if (line.rfind("Cookie: ", 0) == 0) cookie = line.substr(8);
        if (line.rfind("User-Agent: ", 0) == 0) agent = line.substr(12);
        at = next + 2;
    }
    return true;
}

std::wstring Routes::Bytes(bool tls, int size) const {
    const std::string value = std::to_string(size);
    return Url(tls, options_.server == "nginx" ? "/bytes/" + value : "/bytes?size=" + value);
}

// %2F stands for "/", so with either server the worker expects the location "/to/" followed by the
// tag.
std::wstring Routes::Redirect(bool tls, const std::string& tag) const {
    return Url(tls, options_.server == "nginx" ? "/redirect?to=" + tag
                                               : "/status?code=302&location=%2Fto%2F" + tag);
}

// The count covers just the time a worker runs; vh_load samples memory under load only while it
// equals the number of sessions.
void RunWorker(Shared& shared, int index) {
    shared.workersRunning.fetch_add(1);
    Worker(shared, index).Run();
    shared.workersRunning.fetch_sub(1);
}

// Runs until workersDone is set or the time is up, so whoever joins this thread must set the flag
// first or wait out the run.
void RunChurn(Shared& shared, int index) {
    const VhApi& api = shared.api;
    long n = 0;
    while (!shared.workersDone && !shared.TimeUp()) {
        const int handle = api.Init();
        // Being refused is counted but is no failure, as the workers may hold every slot.
        if (handle == 0) {
            shared.stats.churnRefused.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        shared.stats.churnOpens.fetch_add(1, std::memory_order_relaxed);
        const std::string tag = "churn " + std::to_string(index) + "-" + std::to_string(n);
        // Read before its own cookie is set: anything found here came from an earlier holder of
        // the slot or from another session.
        const std::string cookies = ReadText(handle, api.GetCookies);
        if (!cookies.empty()) shared.stats.Fail(tag + ": a new session holds \"" + cookies + "\"");
        const std::string own = "churn=c" + std::to_string(index) + "n" + std::to_string(n);
        api.SetCookies(handle, Widen(own).c_str());
        api.SetUserAgent(handle, L"Churn/1");
        const std::string after = ReadText(handle, api.GetCookies);
        if (after != own) shared.stats.Fail(tag + ": cookies \"" + after + "\", not its own");
        api.Close(handle);
        ++n;
        // Paced: churn beside the workers, not a spin that takes a core from them.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

}  // namespace load
