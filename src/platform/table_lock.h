// The lock of the session table. It needs no run-time set-up or teardown, and taking or
// releasing it leaves the calling thread's last platform error code alone.
#pragma once

#ifdef _WIN32
#include <windows.h>

class TableLock {
public:
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
#include <mutex>

// std::mutex reports through errno at most, never through our per-thread last error.
class TableLock {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};
#endif
