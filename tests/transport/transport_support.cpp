#include "transport_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "environment.h"

namespace {

// What a sink holds beyond the body: any change shows a write past the count.
constexpr char UNTOUCHED = '\x5A';
constexpr std::size_t GUARD = 64;

}  // namespace

// A failed open is reported here, yet the null session still goes back to the caller.
UniqueSession OpenSession(const wchar_t* agent, unsigned tls) {
    UniqueSession session(OpenPlatformSession(agent, tls));
    EXPECT_NE(session, nullptr) << "OpenPlatformSession failed with " << ThreadLastError();
    return session;
}

std::uint16_t PortOf(const char* variable) {
    const int port = vhtest::PortFromEnv(variable);
    if (port == 0) {
        ADD_FAILURE() << variable << " is not set: run this test beside its server";
        // ADD_FAILURE lets the test run on, so a nonzero port number is still returned.
        return 1;
    }
    return static_cast<std::uint16_t>(port);
}

std::uint16_t PortOf(const char* variable, std::size_t index) {
    const char* list = std::getenv(variable);
    std::stringstream ports(list != nullptr ? list : "");
    std::string port;
    // With "8001,8002", index 1 gives 8002. An unset variable reads as an empty list, so the loop
    // never runs.
    for (std::size_t i = 0; std::getline(ports, port, ','); ++i) {
        if (i == index) return static_cast<std::uint16_t>(std::atoi(port.c_str()));
    }
    ADD_FAILURE() << variable << " holds no port number " << index;
    return 1;
}

Answer Perform(PlatformSession* session, const Call& call) {
    std::vector<HeaderLine> lines;
    // By reference, so each pointer is into call's own string; a copy would be gone after its
    // pass.
    for (const std::wstring& line : call.lines) lines.push_back({line.c_str(), line.size()});
    // The guard keeps the buffer non-empty even at capacity 0.
    std::vector<char> sink(call.capacity + GUARD, UNTOUCHED);
    RequestDescription request{};
    request.verb = call.verb.c_str();
    // A named string, because the request holds only a pointer to its characters until
    // PerformRequest returns.
    const std::wstring scheme = !call.scheme.empty() ? call.scheme
                                : call.secure        ? L"https"
                                                     : L"http";
    request.scheme = scheme.c_str();
    request.schemeLength = scheme.size();
    request.secure = call.secure;
    request.portWritten = true;
    request.host = call.host.c_str();
    request.port = call.port;
    request.target = call.target.c_str();
    request.targetLength = call.target.size();
    request.lines = lines.data();
    request.lineCount = lines.size();
    request.body = call.body.empty() ? nullptr : call.body.data();
    request.bodyLength = call.body.size();
    request.bounds = call.bounds;
    request.sink = call.sink ? sink.data() : nullptr;
    request.sinkCapacity = call.sink ? call.capacity : 0;

    Answer answer;
    PerformRequest(session, request, answer.outcome);
    const std::size_t count = answer.outcome.bodyBytes;
    EXPECT_LE(count, request.sinkCapacity) << "more body than the sink holds";
    // Copied by count, so zero bytes in a body survive; a count above the capacity leaves the body
    // empty.
    if (count <= call.capacity) answer.body.assign(sink.data(), count);
    // With capacity 100, indexes 100 to 163 are checked; without a sink, the whole buffer is.
    for (std::size_t i = request.sink != nullptr ? call.capacity : 0; i < sink.size(); ++i) {
        if (sink[i] != UNTOUCHED) {
            ADD_FAILURE() << "written past the sink's capacity at " << i;
            break;
        }
    }
    return answer;
}

std::wstring Wide(const std::string& text) {
    std::wstring wide;
    // Through unsigned char, since where char is signed byte 0xE9 would otherwise widen to a
    // negative value.
    for (const char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) narrow += c <= 0xFF ? static_cast<char>(c) : '?';
    return narrow;
}

// Tests wrap the result in std::string, so names are compared by content, not by pointer.
const char* StageName(RequestStage stage) {
    switch (stage) {
        case RequestStage::None:
            return "none";
        case RequestStage::Url:
            return "url";
        case RequestStage::Connect:
            return "connect";
        case RequestStage::Open:
            return "open";
        case RequestStage::Send:
            return "send";
        case RequestStage::Receive:
            return "receive";
    }
    return "?";
}

const char* BodyEndName(BodyEnd end) {
    switch (end) {
        case BodyEnd::Whole:
            return "whole";
        case BodyEnd::Cut:
            return "cut";
        case BodyEnd::Failed:
            return "failed";
    }
    // Reached only by a value outside the cases above.
    return "?";
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* previous = std::getenv(name);
    had_ = previous != nullptr;
    if (had_) previous_ = previous;
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        setenv(name_.c_str(), previous_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}
