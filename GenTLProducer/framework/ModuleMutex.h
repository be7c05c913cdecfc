// The recursive mutex of a GenTL module. Beside lock, try_lock and unlock it
// offers a lock that a waiter gives up as soon as a flag of its own is raised:
// an event's waiter that needs its module can so leave when the event is torn
// down by the very thread that holds the module, without ever retrying.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class CModuleMutex {
public:
    CModuleMutex() = default;
    CModuleMutex(const CModuleMutex&) = delete;
    CModuleMutex& operator=(const CModuleMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

    // lock, unless `abandon` is or becomes true first: false then, and the
    // mutex is not held. Whoever raises the flag calls WakeWaiters after.
    bool LockUnless(const std::atomic<bool>& abandon);
    // Lets the threads in LockUnless look at their flags again.
    void WakeWaiters();

private:
    // Takes the mutex for this thread if it is free or already its own; under state_.
    bool TakeLocked(std::thread::id self);

    std::mutex state_;
    std::condition_variable released_;
    std::thread::id owner_;  // guarded by state_, like the two counts
    size_t depth_ = 0;
    size_t waiting_ = 0;
};
