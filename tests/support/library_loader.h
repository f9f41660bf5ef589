// Loads the library at run time exactly as a host does, and finds its ten exports by name:
// dlopen/dlsym on Linux, LoadLibraryW/GetProcAddress on Windows. The only platform-specific
// file of the programs that load the library.
#pragma once

#include <cstdio>
#include <string>

#include "VelmoranthHttp.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

struct VhApi {
    decltype(&::HttpInit) Init = nullptr;
    decltype(&::HttpClose) Close = nullptr;
    decltype(&::HttpSetUserAgent) SetUserAgent = nullptr;
    decltype(&::HttpGet) Get = nullptr;
    decltype(&::HttpPost) Post = nullptr;
    decltype(&::HttpSetCookies) SetCookies = nullptr;
    decltype(&::HttpGetCookies) GetCookies = nullptr;
    decltype(&::HttpClearCookies) ClearCookies = nullptr;
    decltype(&::HttpGetLocation) GetLocation = nullptr;
    decltype(&::HttpGetLastError) GetLastError = nullptr;
};

class LoadedLibrary {
  public:
    // Loads path and resolves the ten exports; on failure error() says what went wrong.
    explicit LoadedLibrary(const std::string& path) {
#if defined(_WIN32)
        std::wstring wide(path.size() + 1, L'\0');
        const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(),
                                          static_cast<int>(wide.size()));
        wide.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
        module_ = LoadLibraryW(wide.c_str());
        if (module_ == nullptr) {
            error_ = "LoadLibraryW failed with " + std::to_string(::GetLastError());
            return;
        }
#else
        module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module_ == nullptr) {
            const char* why = dlerror();
            error_ = why != nullptr ? why : "dlopen failed";
            return;
        }
#endif
        Resolve(api_.Init, "HttpInit");
        Resolve(api_.Close, "HttpClose");
        Resolve(api_.SetUserAgent, "HttpSetUserAgent");
        Resolve(api_.Get, "HttpGet");
        Resolve(api_.Post, "HttpPost");
        Resolve(api_.SetCookies, "HttpSetCookies");
        Resolve(api_.GetCookies, "HttpGetCookies");
        Resolve(api_.ClearCookies, "HttpClearCookies");
        Resolve(api_.GetLocation, "HttpGetLocation");
        Resolve(api_.GetLastError, "HttpGetLastError");
    }

    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // Unloads the library, which runs its detach step.
    ~LoadedLibrary() {
        if (module_ == nullptr) return;
#if defined(_WIN32)
        FreeLibrary(module_);
#else
        dlclose(module_);
#endif
    }

    bool ok() const {
        return module_ != nullptr && error_.empty();
    }
    const std::string& error() const {
        return error_;
    }
    const VhApi& api() const {
        return api_;
    }
#if defined(_WIN32)
    // The loaded module, for a test that watches the DLL's own imports.
    HMODULE module() const {
        return module_;
    }
#endif

  private:
    template <typename Fn>
    void Resolve(Fn& target, const char* name) {
#if defined(_WIN32)
        target = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
#else
        target = reinterpret_cast<Fn>(dlsym(module_, name));
#endif
        if (target == nullptr && error_.empty()) error_ = std::string("missing export ") + name;
    }

#if defined(_WIN32)
    HMODULE module_ = nullptr;
#else
    void* module_ = nullptr;
#endif
    VhApi api_;
    std::string error_;
};

// True when the tests run under Wine: its WinHTTP has known gaps that some tests skip or allow.
inline bool RunningUnderWine() {
#if defined(_WIN32)
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Under Wine, names in the test output one check that cannot hold there and the gap in Wine's
// WinHTTP that stops it, and returns true: the caller leaves that check out. Elsewhere false.
inline bool SkipOnWine(const std::string& check, const char* gap) {
    if (!RunningUnderWine()) return false;
    std::printf("[ WINE SKIP ] %s: %s\n", check.c_str(), gap);
    std::fflush(stdout);
    return true;
}

// The text a check expects: own, or under Wine the text that Wine's WinHTTP gives instead, with
// a line that names the gap.
inline std::string TextHere(const std::string& check, std::string own, std::string onWine,
                            const char* gap) {
    if (!RunningUnderWine()) return own;
    std::printf("[ WINE VALUE ] %s: %s\n", check.c_str(), gap);
    std::fflush(stdout);
    return onWine;
}
