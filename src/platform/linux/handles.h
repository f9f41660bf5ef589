// The layer's handles: what every HINTERNET points at, and the checked way back from one.
#pragma once

#include <cstdint>

#include "winhttp_api.h"

enum class HandleKind : std::uint32_t { Session = 1, Connect = 2, Request = 3 };

// Base of the session, connection and request objects. The tag lets a call refuse a pointer
// that is not one of ours instead of using it.
class Handle {
  public:
    explicit Handle(HandleKind kind) : kind_(kind) {}
    virtual ~Handle() { tag_ = 0; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HandleKind kind() const { return kind_; }
    bool IsLive() const { return tag_ == LIVE_TAG; }

  private:
    static constexpr std::uint32_t LIVE_TAG = 0x4C484856;  // "VHHL"
    std::uint32_t tag_ = LIVE_TAG;
    HandleKind kind_;
};

inline HINTERNET ToHinternet(Handle* handle) {
    return static_cast<HINTERNET>(handle);
}

// The handle as a live Handle, or null with the last error set to ERROR_INVALID_HANDLE.
inline Handle* AnyHandle(HINTERNET handle) {
    auto* base = static_cast<Handle*>(handle);
    if (base == nullptr || !base->IsLive()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return base;
}

// The handle as a T (which names its kind as T::KIND), or null with the last error set:
// ERROR_INVALID_HANDLE for no handle, ERROR_WINHTTP_INCORRECT_HANDLE_TYPE for another kind.
template <typename T>
T* HandleAs(HINTERNET handle) {
    Handle* base = AnyHandle(handle);
    if (base == nullptr) return nullptr;
    if (base->kind() != T::KIND) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return static_cast<T*>(base);
}
