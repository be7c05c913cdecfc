// Generic GenTL event object: waits with poll on its own kill signal together
// with duplicates of the signals it watches, and hands the event data over
// through ExtractEventData, which each event kind supplies.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include "framework/IEvent.h"
#include "framework/WaitExEvent.h"

struct pollfd;

class CDefaultEvent : public IEvent {
public:
    // What EVENT_NUM_FIRED counts: every event GetData hands over, or only what
    // the kind adds itself with AddFired (a kind that counts events as they are
    // raised, so that reading them does not count them again).
    enum class FiredCount { kHandedOver, kByKind };

    explicit CDefaultEvent(FiredCount counting = FiredCount::kHandedOver) : counting_(counting) {}
    CDefaultEvent(const CDefaultEvent&) = delete;
    CDefaultEvent& operator=(const CDefaultEvent&) = delete;
    // Closes nothing: Deinit must have run (the kinds' destructors call it).
    ~CDefaultEvent() override = default;

    GC_ERROR GetData(void* buffer, size_t* size, uint64_t timeoutMs) override;
    GC_ERROR Kill() override;

    // Builds the wait list: the own kill signal, then a duplicate of each of the
    // count watched signals (null where a signal is null or cannot be copied).
    virtual GC_ERROR Init(WaitExEvent** objects, uint64_t count);
    // Ends a pending wait with GC_ERR_ABORT, waits until the waiter has left,
    // closes the wait list and removes the event's handle from the registry.
    // Returns true when a registered handle was removed.
    virtual bool Deinit();
    virtual void SetHandle(uint64_t handle);
    // Called by GetData under the wait mutex when a watched signal fired.
    virtual GC_ERROR ExtractEventData(void* buffer, size_t* size) = 0;

    uint64_t GetHandle() const { return handle_.load(); }
    uint64_t GetFiredCount() const { return firedCount_.load(); }

    // True once Deinit has started tearing down while a thread waits: an
    // extraction that waits for a lock held by the tearing-down thread gives up
    // with GC_ERR_ABORT.
    bool IsTearingDown() const { return tearingDown_.load(); }
    // True while a thread holds the wait lock in GetData.
    bool HasWaiter() const { return waiting_.load(); }

protected:
    void AddFired() { ++firedCount_; }
    // The flag behind IsTearingDown, for a lock wait that gives up on it.
    const std::atomic<bool>& TearingDownFlag() const { return tearingDown_; }
    // Called by Deinit once a waiter has been told to leave and before Deinit
    // waits for it: a kind whose extraction may wait for a lock wakes it here.
    virtual void OnTeardown() {}

private:
    // The outcome of a wait that saw a signal: GC_ERR_ABORT for the kill signal
    // (consuming one kill), else the extraction's status.
    GC_ERROR TakeFired(const pollfd* fds, size_t n, void* buffer, size_t* size);

    const FiredCount counting_;
    std::atomic<bool> initialised_{false};
    std::atomic<uint64_t> firedCount_{0};
    std::atomic<uint64_t> handle_{0};
    std::vector<WaitExEvent*> waitObjects_;  // [0] kill signal; guarded by waitMutex_ and killMutex_
    boost::timed_mutex waitMutex_;
    boost::mutex killMutex_;
    uint64_t killCount_ = 0;  // guarded by killMutex_
    std::atomic<bool> tearingDown_{false};
    std::atomic<bool> waiting_{false};
};
