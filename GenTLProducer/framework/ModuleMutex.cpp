#include "framework/ModuleMutex.h"

bool CModuleMutex::TakeLocked(std::thread::id self) {
    if (depth_ != 0 && owner_ != self) {
        return false;
    }
    owner_ = self;
    ++depth_;
    return true;
}

void CModuleMutex::lock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> state(state_);
    if (TakeLocked(self)) {
        return;
    }
    ++waiting_;
    released_.wait(state, [&] { return depth_ == 0; });
    --waiting_;
    TakeLocked(self);
}

bool CModuleMutex::try_lock() {
    std::lock_guard<std::mutex> state(state_);
    return TakeLocked(std::this_thread::get_id());
}

void CModuleMutex::unlock() {
    std::unique_lock<std::mutex> state(state_);
    if (--depth_ != 0) {
        return;
    }
    owner_ = std::thread::id();
    const bool waiters = waiting_ != 0;
    state.unlock();
    if (waiters) {
        // Waiters of either kind share the condition: the woken one takes the
        // mutex, or waits again when another thread was quicker; that thread's
        // unlock wakes the next.
        released_.notify_one();
    }
}

bool CModuleMutex::LockUnless(const std::atomic<bool>& abandon) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> state(state_);
    if (TakeLocked(self)) {
        return true;
    }
    ++waiting_;
    released_.wait(state, [&] { return depth_ == 0 || abandon.load(); });
    --waiting_;
    return depth_ == 0 && TakeLocked(self);
}

void CModuleMutex::WakeWaiters() {
    {
        // The waiter tests its flag under state_: once this lock was taken, it
        // either saw the flag or sleeps in the condition and gets the wake-up.
        std::lock_guard<std::mutex> state(state_);
    }
    released_.notify_all();
}
