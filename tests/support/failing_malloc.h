// A test-only replacement of malloc, calloc, realloc and free (and of operator new and delete,
// which then go through them) for a whole test program on Linux, so that the library loaded
// into it, libcurl and zlib included, can be shown what running out of memory does. The
// program must export its symbols (ENABLE_EXPORTS), so that the library loaded at run time
// takes these. Off unless a FailingMalloc object is alive; it counts the calling thread only.
#pragma once

#include <cstddef>

namespace vhtest {

// While alive, the allocation of this thread that follows the first `allowed` ones fails (a
// null result with errno ENOMEM, or std::bad_alloc from operator new); every other succeeds, so
// that what runs after the refusal runs as it would.
class FailingMalloc {
  public:
    explicit FailingMalloc(std::size_t allowed);
    ~FailingMalloc();
    FailingMalloc(const FailingMalloc&) = delete;
    FailingMalloc& operator=(const FailingMalloc&) = delete;
    // Whether an allocation has been refused since this object was made.
    bool refused() const;
};

}  // namespace vhtest
