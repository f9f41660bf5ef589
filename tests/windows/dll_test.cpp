// VelmoranthHttp.dll as the Windows loader sees it: its version resource, and what its entry
// point does at unload, at process exit and on thread events. The entry point's work is
// watched through the WinHTTP session handles the DLL opens and closes: the DLL's imports of
// WinHttpOpen and WinHttpCloseHandle are redirected to recorders in this program.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "import_hook.h"
#include "library_loader.h"
#include "read_text.h"

namespace {

constexpr wchar_t DLL_NAME[] = L"VelmoranthHttp.dll";
constexpr char DLL_FILE[] = "VelmoranthHttp.dll";
constexpr char CHILD_FLAG[] = "--exit-with-open-sessions";

using OpenFn = void*(WINAPI*)(const wchar_t*, DWORD, const wchar_t*, const wchar_t*, DWORD);
using CloseFn = BOOL(WINAPI*)(void*);

// The session handles the DLL holds open, and the closes seen. These tests send no request,
// so every WinHttpCloseHandle call is meant for a session handle.
struct HandleLog {
    std::vector<void*> open;
    int opened = 0;
    int closed = 0;
    int strayCloses = 0;  // a close of a handle that is not open: closed twice, or never opened
};

struct Recorder {
    std::mutex mutex;
    HandleLog log;
    bool printCalls = false;  // the child process reports each open and close on its output
    OpenFn realOpen = nullptr;
    CloseFn realClose = nullptr;
};

// Never destroyed: the DLL's entry point may call the recorders while the process ends.
Recorder& recorder() {
    static Recorder* instance = new Recorder;
    return *instance;
}

HandleLog Snapshot() {
    std::lock_guard<std::mutex> guard(recorder().mutex);
    return recorder().log;
}

void WriteLine(const char* text) {
    const std::string line = std::string(text) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}

void* WINAPI RecordOpen(const wchar_t* agent, DWORD access, const wchar_t* proxy,
                        const wchar_t* bypass, DWORD flags) {
    void* handle = recorder().realOpen(agent, access, proxy, bypass, flags);
    const DWORD error = GetLastError();
    if (handle != nullptr) {
        std::lock_guard<std::mutex> guard(recorder().mutex);
        recorder().log.open.push_back(handle);
        ++recorder().log.opened;
        if (recorder().printCalls) WriteLine("open");
    }
    SetLastError(error);
    return handle;
}

BOOL WINAPI RecordClose(void* handle) {
    {
        std::lock_guard<std::mutex> guard(recorder().mutex);
        HandleLog& log = recorder().log;
        auto found = std::find(log.open.begin(), log.open.end(), handle);
        if (found != log.open.end()) {
            log.open.erase(found);
            ++log.closed;
        } else {
            ++log.strayCloses;
        }
        if (recorder().printCalls) WriteLine("close");
    }
    return recorder().realClose(handle);
}

// The DLL loaded afresh, its session opens and closes recorded from here on.
class WatchedDll {
  public:
    WatchedDll() {
        {
            std::lock_guard<std::mutex> guard(recorder().mutex);
            recorder().log = HandleLog();
        }
        library_.emplace(DLL_FILE);
        if (library_->module() == nullptr) return;
        recorder().realOpen =
            reinterpret_cast<OpenFn>(PatchImport(library_->module(), "WINHTTP.dll", "WinHttpOpen",
                                                 reinterpret_cast<void*>(&RecordOpen)));
        recorder().realClose = reinterpret_cast<CloseFn>(
            PatchImport(library_->module(), "WINHTTP.dll", "WinHttpCloseHandle",
                        reinterpret_cast<void*>(&RecordClose)));
    }
    WatchedDll(const WatchedDll&) = delete;
    WatchedDll& operator=(const WatchedDll&) = delete;
    ~WatchedDll() { Unload(); }

    // Both imports redirected and every export found.
    bool Ready() const {
        return library_ && library_->ok() && recorder().realOpen != nullptr &&
               recorder().realClose != nullptr;
    }

    // Frees the DLL; true when it is gone from the process, so its detach step has run.
    bool Unload() {
        library_.reset();
        return GetModuleHandleW(DLL_NAME) == nullptr;
    }

    const VhApi& api() const { return library_->api(); }

    std::string Cookies(int handle) const { return vhtest::ReadText(api().GetCookies, handle); }

  private:
    std::optional<LoadedLibrary> library_;
};

TEST(DllEntryPoint, UnloadClosesEveryOpenSessionOnce) {
    WatchedDll dll;
    ASSERT_TRUE(dll.Ready()) << "cannot load or watch " << GetLastError();
    ASSERT_EQ(dll.api().Init(), 1);
    ASSERT_EQ(dll.api().Init(), 2);
    ASSERT_EQ(dll.api().Init(), 3);
    dll.api().Close(2);
    dll.api().SetUserAgent(3, L"Agent/1.0");  // closes the session's handle and opens another

    const HandleLog before = Snapshot();
    ASSERT_EQ(before.opened, 4);
    ASSERT_EQ(before.closed, 2);
    ASSERT_EQ(before.open.size(), 2u);

    ASSERT_TRUE(dll.Unload()) << "the DLL is still loaded";
    const HandleLog after = Snapshot();
    EXPECT_TRUE(after.open.empty()) << after.open.size() << " session handles left open";
    EXPECT_EQ(after.closed, 4) << "the unload closed " << after.closed - before.closed;
    EXPECT_EQ(after.strayCloses, 0) << "a handle was closed twice or was never opened";
}

TEST(DllEntryPoint, ThreadStartAndEndChangeNothing) {
    WatchedDll dll;
    ASSERT_TRUE(dll.Ready()) << "cannot load or watch " << GetLastError();
    ASSERT_EQ(dll.api().Init(), 1);
    ASSERT_EQ(dll.api().Init(), 2);
    dll.api().SetCookies(1, L"a=1; b=2");

    // Each thread's start and end reach the DLL's entry point.
    for (int i = 0; i < 3; ++i) {
        HANDLE thread = CreateThread(
            nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
    }

    const HandleLog log = Snapshot();
    EXPECT_EQ(log.closed + log.strayCloses, 0) << "a thread event closed a session";
    EXPECT_EQ(log.open.size(), 2u);
    EXPECT_EQ(dll.Cookies(1), "a=1; b=2") << "session 1 lost its state";
    EXPECT_EQ(dll.api().Init(), 3) << "slots 1 and 2 should still be in use";
}

// The child side of the next test: opens two sessions and ends the process with them open.
// The DLL stays loaded to the end; each open and close it makes is printed.
int ExitWithOpenSessions() {
    recorder().printCalls = true;
    auto* dll = new WatchedDll;  // never freed: the process ending unloads the DLL
    if (!dll->Ready() || dll->api().Init() != 1 || dll->api().Init() != 2) return 2;
    WriteLine("main returns");
    return 0;
}

std::string RunChild(const std::wstring& arguments, DWORD* exitCode) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(exe) + L"\" " + arguments;

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return "CreatePipe failed";
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(exe, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writeEnd);
    std::string output;
    if (started) {
        char chunk[256];
        DWORD read = 0;
        while (ReadFile(readEnd, chunk, sizeof(chunk), &read, nullptr) && read > 0) {
            output.append(chunk, read);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        output = "CreateProcessW failed";
    }
    CloseHandle(readEnd);
    return output;
}

// At process exit the loader holds its lock and the other threads are gone: the entry point
// makes no platform call there (the system reclaims the handles), and the process ends
// normally. Unloading with FreeLibrary closes them (the first test above).
TEST(DllEntryPoint, ProcessExitMakesNoPlatformCall) {
    DWORD exitCode = 0xFFFFFFFF;
    const std::string output = RunChild(L"--exit-with-open-sessions", &exitCode);
    EXPECT_EQ(output, "open\nopen\nmain returns\n")
        << "the two opens, then nothing after main returned";
    EXPECT_EQ(exitCode, 0u) << "the child process ended abnormally";
}

std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT size = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &size) || size == 0) return L"";
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(DllResource, CarriesTheProjectVersionAndNames) {
    HMODULE module = LoadLibraryW(DLL_NAME);
    ASSERT_NE(module, nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    const DWORD high = MAKELONG(VH_PROJECT_VERSION_MINOR, VH_PROJECT_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, VH_PROJECT_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    EXPECT_EQ(VersionString(info, L"FileVersion"), VH_PROJECT_VERSION_TEXT);
    EXPECT_EQ(VersionString(info, L"ProductVersion"), VH_PROJECT_VERSION_TEXT);
    EXPECT_EQ(VersionString(info, L"ProductName"), L"VelmoranthHttp");
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), DLL_NAME);
    EXPECT_FALSE(VersionString(info, L"FileDescription").empty());
    EXPECT_EQ(VersionString(info, L"CompanyName"), VH_COMPANY_NAME);
    EXPECT_EQ(VersionString(info, L"LegalCopyright"), L"Copyright (c) " VH_COPYRIGHT_HOLDER);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == CHILD_FLAG) return ExitWithOpenSessions();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
