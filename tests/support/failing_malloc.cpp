// The allocation functions of the whole program, handing every call to the next definition
// (the C library's, or a sanitizer's) found by dlsym(RTLD_NEXT), except the ones a live
// FailingMalloc refuses on its thread.
#include "failing_malloc.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

using MallocFunction = void* (*)(std::size_t);
using CallocFunction = void* (*)(std::size_t, std::size_t);
using ReallocFunction = void* (*)(void*, std::size_t);
using FreeFunction = void (*)(void*);

MallocFunction g_malloc = nullptr;
CallocFunction g_calloc = nullptr;
ReallocFunction g_realloc = nullptr;
FreeFunction g_free = nullptr;

// dlsym may allocate while the real functions are being looked up: such requests are served
// from here and never freed.
alignas(std::max_align_t) unsigned char g_arena[64 * 1024];
std::size_t g_arenaUsed = 0;
thread_local bool t_resolving = false;

thread_local bool t_armed = false;
thread_local std::size_t t_allowed = 0;
thread_local bool t_refused = false;

bool InArena(const void* memory) {
    const auto* at = static_cast<const unsigned char*>(memory);
    return at >= g_arena && at < g_arena + sizeof(g_arena);
}

void* FromArena(std::size_t size) {
    const std::size_t step = alignof(std::max_align_t);
    const std::size_t rounded = (size + step - 1) / step * step;
    if (g_arenaUsed + rounded > sizeof(g_arena)) return nullptr;
    void* memory = g_arena + g_arenaUsed;
    g_arenaUsed += rounded;
    return memory;  // static storage: already zero, as calloc must give
}

bool Resolve() {
    if (g_free != nullptr) return true;
    if (t_resolving) return false;
    t_resolving = true;
    g_malloc = reinterpret_cast<MallocFunction>(dlsym(RTLD_NEXT, "malloc"));
    g_calloc = reinterpret_cast<CallocFunction>(dlsym(RTLD_NEXT, "calloc"));
    g_realloc = reinterpret_cast<ReallocFunction>(dlsym(RTLD_NEXT, "realloc"));
    g_free = reinterpret_cast<FreeFunction>(dlsym(RTLD_NEXT, "free"));
    t_resolving = false;
    if (g_malloc == nullptr || g_calloc == nullptr || g_realloc == nullptr || g_free == nullptr) {
        std::abort();
    }
    return true;
}

bool MustRefuse() {
    if (!t_armed || t_refused) return false;
    if (t_allowed > 0) {
        --t_allowed;
        return false;
    }
    t_refused = true;
    errno = ENOMEM;
    return true;
}

}  // namespace

namespace vhtest {

FailingMalloc::FailingMalloc(std::size_t allowed) {
    Resolve();
    t_allowed = allowed;
    t_refused = false;
    t_armed = true;
}

FailingMalloc::~FailingMalloc() {
    t_armed = false;
}

bool FailingMalloc::refused() const {
    return t_refused;
}

}  // namespace vhtest

extern "C" {

void* malloc(std::size_t size) noexcept {
    if (!Resolve()) return FromArena(size);
    if (MustRefuse()) return nullptr;
    return g_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    if (!Resolve()) return size != 0 && count > SIZE_MAX / size ? nullptr : FromArena(count * size);
    if (MustRefuse()) return nullptr;
    return g_calloc(count, size);
}

void* realloc(void* memory, std::size_t size) noexcept {
    if (!Resolve()) return nullptr;
    if (memory != nullptr && InArena(memory)) return nullptr;  // never asked of the arena
    if (size != 0 && MustRefuse()) return nullptr;
    return g_realloc(memory, size);
}

void free(void* memory) noexcept {
    if (memory == nullptr || InArena(memory)) return;
    if (Resolve()) g_free(memory);
}

}  // extern "C"

// operator new and delete through the functions above, so that a sanitizer's own operator new
// does not pass them by.
namespace {

void* New(std::size_t size) {
    void* memory = malloc(size != 0 ? size : 1);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

void* operator new(std::size_t size) {
    return New(size);
}
void* operator new[](std::size_t size) {
    return New(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return malloc(size != 0 ? size : 1);
}
void operator delete(void* memory) noexcept {
    free(memory);
}
void operator delete[](void* memory) noexcept {
    free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    free(memory);
}
