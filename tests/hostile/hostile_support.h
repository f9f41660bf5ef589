// What the hostile-server tests share: the listeners' URLs, one request with the bytes it
// stored, the session's last error, and how a row's outcome differs under Wine's WinHTTP.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "environment.h"
#include "loaded_library.h"

namespace hostile {

// Codes of the thread's and session's last error that the rows expect.
inline constexpr unsigned long TIMEOUT = 12002;
inline constexpr unsigned long CONNECTION_ERROR = 12030;
inline constexpr unsigned long INVALID_SERVER_RESPONSE = 12152;
inline constexpr unsigned long SECURE_FAILURE = 12175;
inline constexpr unsigned long HEADER_SIZE_OVERFLOW = 12183;
inline constexpr unsigned long WINE_SECURE_CHANNEL_ERROR =
    12157;                                                    // Wine's code for any TLS failure
inline constexpr unsigned long WINE_RECEIVE_TIMEOUT = 10060;  // Wine's raw WSAETIMEDOUT

// What Wine's WinHTTP does differently, one constant a gap (tests/server/wine_gaps.tsv).
#include "wine_gaps.inc"

inline std::wstring Url(const char* scheme, const char* portVariable, const std::string& path) {
    return vhtest::UrlOnPort(scheme, vhtest::PortFromEnv(portVariable), path);
}

inline std::wstring Plain(const std::string& path) {
    return Url("http", "VH_HOSTILE_PORT", path);
}

struct Outcome {
    int result = 0;
    std::string body;  // the bytes stored, by the count the library gave back
};

inline Outcome Get(int handle, const std::wstring& url, int capacity) {
    std::vector<char> buffer(static_cast<std::size_t>(capacity) + 64, '\x5A');
    int length = capacity;
    Outcome out;
    out.result = Vh().Get(handle, url.c_str(), buffer.data(), &length);
    // A failure stores 0 and leaves the buffer alone, except that a body that broke off may
    // have filled it in part; a response stores at most capacity - 1 bytes and a zero byte.
    // Nothing is written past them.
    std::size_t written = 0;
    if (out.result < 0) {
        EXPECT_EQ(length, 0);
        if (out.result == ERR_RECEIVE) written = static_cast<std::size_t>(capacity);
    } else if (length >= 0 && length < capacity) {
        EXPECT_EQ(buffer[static_cast<std::size_t>(length)], '\0') << "the body is zero-terminated";
        out.body.assign(buffer.data(), static_cast<std::size_t>(length));
        written = static_cast<std::size_t>(length) + 1;
    } else {
        ADD_FAILURE() << "stored count " << length << " for a capacity of " << capacity;
    }
    for (std::size_t i = written; i < buffer.size(); ++i) {
        if (buffer[i] != '\x5A') {
            ADD_FAILURE() << "written past the body at " << i;
            break;
        }
    }
    return out;
}

// The code in the session's last-error message.
inline unsigned long LastError(int handle) {
    unsigned long code = 0;
    return std::sscanf(LastErrorText(handle).c_str(), "WinHTTP error: %lu", &code) == 1 ? code
                                                                                        : ~0UL;
}

// How a row fares under Wine where its WinHTTP differs from Windows'. Left empty, the row
// holds under Wine as written.
struct OnWine {
    const char* gap = nullptr;  // what Wine does differently; printed when the row runs there
    bool skip = false;          // true: the row's own checks cannot hold there and are left out
    int result = 0;             // otherwise Wine's outcome, checked in place of the row's own
    std::string body;
    unsigned long lastError = 0;
};

inline OnWine WineSkips(const char* gap) {
    return OnWine{gap, true, 0, "", 0};
}
inline OnWine WineGives(int result, std::string body, unsigned long lastError, const char* gap) {
    return OnWine{gap, false, result, std::move(body), lastError};
}

// What a request must end with: result, bytes stored, the session's last error afterwards.
struct Want {
    int result;
    std::string body;
    unsigned long lastError;
};

// The outcome this run checks for a row named name: its own, or under Wine the one its OnWine
// gives. None when the row's checks are left out under Wine.
inline std::optional<Want> WantHere(const std::string& name, Want own, const OnWine& wine) {
    if (wine.gap == nullptr || !RunningUnderWine()) return own;
    if (wine.skip) {
        SkipOnWine(name, wine.gap);
        return std::nullopt;
    }
    std::printf("[ WINE VALUE ] %s: %s\n", name.c_str(), wine.gap);
    std::fflush(stdout);
    return Want{wine.result, wine.body, wine.lastError};
}

// The n-th port of a comma-separated list in the variable, 0 when there is none.
inline int NthPort(const char* variable, int n) {
    const char* list = std::getenv(variable);
    for (int i = 0; list != nullptr && *list != '\0'; ++i) {
        if (i == n) return std::atoi(list);
        list = std::strchr(list, ',');
        if (list != nullptr) ++list;
    }
    return 0;
}

// A URL on the listener of a row: the plain one, or one of the kept listeners.
inline std::wstring SameServer(bool secure, int listener, const std::string& path) {
    if (listener < 0) return Plain(path);
    const int port =
        NthPort(secure ? "VH_HOSTILE_KEPT_TLS_PORTS" : "VH_HOSTILE_KEPT_PORTS", listener);
    EXPECT_NE(port, 0) << "no kept listener " << listener;
    return vhtest::UrlOnPort(secure ? "https" : "http", port, path);
}

// Whatever the server did before, the session serves the next request to the same server, with
// that request's own answer. Wine's WinHTTP refuses interim responses, so there a plain one
// stands in for them.
inline void ExpectNextRequestServed(int session, bool secure = false, int listener = -1) {
    const bool wine = RunningUnderWine();
    const Outcome next =
        Get(session, SameServer(secure, listener, wine ? "/http10" : "/interim"), 64);
    EXPECT_EQ(next.result, 200);
    EXPECT_EQ(next.body, wine ? "close-delimited body" : "final");
}

}  // namespace hostile
