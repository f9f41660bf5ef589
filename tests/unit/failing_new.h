// A test-only replacement of the global allocation functions that can be told to refuse
// memory, so that tests can show how the library behaves when memory runs out. Off unless a
// FailingAllocations object is alive; allocations made inside the fake platform always succeed.
#pragma once

#include <cstddef>

namespace oom {

// While alive, the first `allowed` allocations of this thread succeed and every later one
// fails (std::bad_alloc, or a null result from the non-throwing forms).
class FailingAllocations {
  public:
    explicit FailingAllocations(std::size_t allowed);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
    // Whether an allocation has been refused since this object was made.
    bool refused() const;
};

}  // namespace oom
