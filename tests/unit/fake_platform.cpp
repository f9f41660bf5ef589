// The fake platform's state, scripting and records.
#include <unistd.h>

#include <cstdio>

#include "fake_idn.h"
#include "fake_state.h"

namespace fake {
namespace detail {

namespace {
// Keeps the fake's handles, failure rules and call records in one State behind one mutex. Public
// functions take that mutex through an InsideCall, while the detail helpers receive the State and
// rely on the caller to hold it. This per-thread depth tells the allocation switch that the thread
// is inside the fake. The mutex is not recursive, so a function that holds an InsideCall must not
// call another that takes one.
thread_local int t_depth = 0;
}  // namespace

State& TheState() {
    static State* state = new State;  // never destroyed: see the header
    return *state;
}

// The depth goes up before TheState runs, so even the first-use allocation of the state counts as
// the fake's own.
InsideCall::InsideCall() : state_((++t_depth, TheState())), lock_(state_.mutex) {}

InsideCall::~InsideCall() {
    --t_depth;
}

// Leaves error untouched when nothing fails, so callers may preset it. With skip 1 and times 2,
// calls 2 and 3 fail and call 4 succeeds.
bool ShouldFail(State& state, Step step, DWORD& error) {
    bool fail = false;
    for (FailRule& rule : state.failRules) {
        if (rule.step != step) continue;
        // Every rule for the step counts the call, even after an earlier rule has decided it. The
        // first rule in range supplies the error.
        ++rule.seen;
        const bool inRange =
            rule.seen > rule.skip && (rule.times < 0 || rule.seen <= rule.skip + rule.times);
        if (inRange && !fail) {
            fail = true;
            error = rule.error;
        }
    }
    return fail;
}

HINTERNET NewHandle(State& state, Kind kind, HINTERNET parent) {
    // Values run 16, 32, 48 and so on, so no handle is null and null can stand for failure.
    HINTERNET value = reinterpret_cast<HINTERNET>(state.nextHandle++ * 16);
    Handle handle;
    handle.kind = kind;
    handle.parent = parent;
    if (kind == Kind::Request) {
        if (!state.queued.empty()) {
            // The request gets its own copy here, so later scripting does not change a request
            // already open.
            handle.response = state.queued.front();
            state.queued.pop_front();
        } else {
            handle.response = state.response;
        }
    }
    state.handles.emplace(value, std::move(handle));
    return value;
}

Handle* FindOpen(State& state, HINTERNET handle, Kind kind) {
    auto found = state.handles.find(handle);
    // Closed handles stay in the map, so the open flag has to be checked as well as the presence.
    if (found == state.handles.end() || !found->second.open || found->second.kind != kind) {
        return nullptr;
    }
    return &found->second;
}

void LogSessionHandle(State& state, const char* what, HINTERNET handle) {
    if (state.logFd < 0) return;
    char line[64];
    const int size = std::snprintf(line, sizeof(line), "%s %p\n", what, handle);
    if (size > 0) {
        // Writes straight to the descriptor, so no line waits in a stdio buffer when the process
        // ends.
        [[maybe_unused]] ssize_t written = write(state.logFd, line, static_cast<size_t>(size));
    }
}

}  // namespace detail

using detail::InsideCall;

bool InPlatformCall() {
    return detail::t_depth > 0;
}

void Reset() {
    // These three take the lock themselves, so they must run before this function's own InsideCall
    // or the thread would block on itself.
    ClearScript();
    ClearRecords();
    ResetIdn();
    InsideCall call;
    detail::State& s = call.state();
    s.handles.clear();
    s.badCloses = 0;
    s.parentsClosedFirst = 0;
    s.logFd = -1;
}

void ClearScript() {
    InsideCall call;
    detail::State& s = call.state();
    s.failRules.clear();
    s.optionRules.clear();
    s.crack.reset();
    s.response = Response{};
    s.queued.clear();
}

// Leaves the handles and the two close-error counters alone; only Reset clears those.
void ClearRecords() {
    ClearIdnRecords();
    InsideCall call;
    detail::State& s = call.state();
    s.opens.clear();
    s.closes.clear();
    s.options.clear();
    s.cracks.clear();
    s.connects.clear();
    s.openRequests.clear();
    s.headers.clear();
    s.sends.clear();
    s.receives = 0;
    s.queries.clear();
    s.reads.clear();
    s.trace.clear();
}

void FailStep(Step step, DWORD error, int skip, int times) {
    InsideCall call;
    // Rules add up in call order, and each starts its own count at zero.
    call.state().failRules.push_back(detail::FailRule{step, error, skip, times});
}

void RefuseOption(DWORD option, DWORD error, std::optional<DWORD> value) {
    InsideCall call;
    call.state().optionRules.push_back(detail::OptionRule{option, error, value});
}

void ScriptCrack(const CrackResult& result) {
    InsideCall call;
    call.state().crack = result;
}

void SetResponse(const Response& response) {
    InsideCall call;
    call.state().response = response;
}

void QueueResponse(const Response& response) {
    InsideCall call;
    call.state().queued.push_back(response);
}

// The returned copy is made while the lock is still held, so a test gets a consistent snapshot
// that later calls do not change.
#define FAKE_RECORD_GETTER(Type, name, field) \
    Type name() {                             \
        InsideCall call;                      \
        return call.state().field;            \
    }

FAKE_RECORD_GETTER(std::vector<OpenCall>, Opens, opens)
FAKE_RECORD_GETTER(std::vector<CloseCall>, Closes, closes)
FAKE_RECORD_GETTER(std::vector<OptionCall>, Options, options)
FAKE_RECORD_GETTER(std::vector<CrackCall>, Cracks, cracks)
FAKE_RECORD_GETTER(std::vector<ConnectCall>, Connects, connects)
FAKE_RECORD_GETTER(std::vector<OpenRequestCall>, OpenRequests, openRequests)
FAKE_RECORD_GETTER(std::vector<HeaderCall>, Headers, headers)
FAKE_RECORD_GETTER(std::vector<SendCall>, Sends, sends)
FAKE_RECORD_GETTER(int, Receives, receives)
FAKE_RECORD_GETTER(std::vector<QueryCall>, Queries, queries)
FAKE_RECORD_GETTER(std::vector<ReadCall>, Reads, reads)
FAKE_RECORD_GETTER(std::vector<std::string>, Trace, trace)
FAKE_RECORD_GETTER(int, BadCloses, badCloses)
FAKE_RECORD_GETTER(int, ParentsClosedFirst, parentsClosedFirst)

#undef FAKE_RECORD_GETTER

int OpenHandles(Kind kind) {
    InsideCall call;
    int count = 0;
    for (const auto& [value, handle] : call.state().handles) {
        if (handle.open && handle.kind == kind) ++count;
    }
    return count;
}

void LogSessionHandlesTo(int fd) {
    InsideCall call;
    call.state().logFd = fd;
}

}  // namespace fake
