// The fake platform's shared state: handles, scripts and records. Internal to the fake.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "fake_platform.h"

namespace fake::detail {

struct Handle {
    Kind kind;
    bool open = true;
    HINTERNET parent = nullptr;
    Response response;  // requests only
    bool sent = false;
    bool received = false;
    std::size_t bodyPosition = 0;
};

struct FailRule {
    Step step;
    DWORD error;
    int skip;
    int times;
    int seen = 0;
};

struct OptionRule {
    DWORD option;
    DWORD error;
    std::optional<DWORD> value;
};

struct State {
    std::mutex mutex;
    std::uintptr_t nextHandle = 1;  // never reset: handle values are never reused
    std::map<HINTERNET, Handle> handles;

    std::vector<FailRule> failRules;
    std::vector<OptionRule> optionRules;
    std::optional<CrackResult> crack;
    Response response;
    std::deque<Response> queued;

    std::vector<OpenCall> opens;
    std::vector<CloseCall> closes;
    std::vector<OptionCall> options;
    std::vector<CrackCall> cracks;
    std::vector<ConnectCall> connects;
    std::vector<OpenRequestCall> openRequests;
    std::vector<HeaderCall> headers;
    std::vector<SendCall> sends;
    int receives = 0;
    std::vector<QueryCall> queries;
    std::vector<ReadCall> reads;
    std::vector<std::string> trace;
    int badCloses = 0;
    int parentsClosedFirst = 0;
    int logFd = -1;
};

// The one state, made on first use and never destroyed.
State& TheState();

// Held for the length of each fake operation: takes the state's lock and marks the thread as
// inside the platform.
class InsideCall {
  public:
    InsideCall();
    ~InsideCall();
    InsideCall(const InsideCall&) = delete;
    InsideCall& operator=(const InsideCall&) = delete;
    State& state() { return state_; }

  private:
    State& state_;
    std::lock_guard<std::mutex> lock_;
};

// Counts one call of step against the failure rules; true (with the error) when it must fail.
bool ShouldFail(State& state, Step step, DWORD& error);
// A new handle of kind under parent, with its response taken from the script for requests.
HINTERNET NewHandle(State& state, Kind kind, HINTERNET parent);
// The open handle of kind named by handle, or null.
Handle* FindOpen(State& state, HINTERNET handle, Kind kind);
// Writes one line to the session handle log when one is set.
void LogSessionHandle(State& state, const char* what, HINTERNET handle);

}  // namespace fake::detail
