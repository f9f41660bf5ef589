// Replaces the global operator new and delete for the whole test program. Without a live
// FailingAllocations they behave as the standard ones.
#include "failing_new.h"

#include <cstdlib>
#include <new>

#include "fake_platform.h"

namespace {

// Every replaced operator new funnels through Allocate, which asks MustRefuse first and then calls
// malloc. The three thread-local values are the whole state of a FailingAllocations, which has no
// members of its own. It therefore affects only the thread that made it, and a second one on that
// thread would overwrite the first.
thread_local bool t_armed = false;
thread_local std::size_t t_allowed = 0;
thread_local bool t_refused = false;

bool MustRefuse() {
    if (!t_armed || fake::InPlatformCall()) return false;
    // With an allowance of 2, two calls bring it to 1 and then 0, and the third is refused.
    // Allocations inside the fake return earlier and use none of it.
    if (t_allowed > 0) {
        --t_allowed;
        return false;
    }
    t_refused = true;
    return true;
}

void* Allocate(std::size_t size) {
    if (MustRefuse()) throw std::bad_alloc();
    // malloc(0) may return null, but operator new must give a non-null pointer, so size 0 asks for
    // one byte.
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

namespace oom {

FailingAllocations::FailingAllocations(std::size_t allowed) {
    t_allowed = allowed;
    t_refused = false;
    t_armed = true;
}

FailingAllocations::~FailingAllocations() {
    t_armed = false;
}

bool FailingAllocations::refused() const {
    return t_refused;
}

}  // namespace oom

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
