#include "framework/DefaultEvent.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include <boost/chrono.hpp>

#include "capi/HandleRegistry.h"
#include "framework/Trace.h"

namespace {

constexpr uint64_t kInfiniteWait = 0xFFFFFFFFull;
constexpr uint64_t kTeardownKillCount = 0x3FFFFFFFFFFFFFFFull;
constexpr size_t kMaxWaitObjects = 16;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

GC_ERROR CDefaultEvent::Init(WaitExEvent** objects, uint64_t count) {
    if (objects != nullptr && count != 0) {
        boost::lock_guard<boost::mutex> kill(killMutex_);
        waitObjects_.push_back(WaitExEventCreate());
        killCount_ = 0;
        for (uint64_t i = 0; i < count; ++i) {
            waitObjects_.push_back(objects[i] == nullptr ? nullptr : WaitExEventDuplicate(objects[i]));
        }
    }
    tearingDown_ = false;
    initialised_ = true;
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultEvent::GetData(void* buffer, size_t* size, uint64_t timeoutMs) {
    if (!initialised_) {
        return GC_ERR_NOT_INITIALIZED;
    }
    const uint64_t t = std::min(timeoutMs, kInfiniteWait);
    boost::unique_lock<boost::timed_mutex> wait(waitMutex_, boost::defer_lock);
    if (!wait.try_lock_for(boost::chrono::milliseconds(t))) {
        return GC_ERR_TIMEOUT;
    }
    // Marks this thread as the waiter until just before the wait lock is released.
    struct WaiterMark {
        std::atomic<bool>& flag;
        explicit WaiterMark(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~WaiterMark() { flag = false; }
    } mark(waiting_);
    // Deinit may have torn the list down while this thread queued for the lock.
    if (!initialised_) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (waitObjects_.size() < 2) {
        return GC_ERR_ERROR;
    }

    // Null elements get a negative descriptor, which poll skips.
    pollfd fds[kMaxWaitObjects];
    const size_t n = std::min(waitObjects_.size(), kMaxWaitObjects);
    for (size_t i = 0; i < n; ++i) {
        fds[i] = pollfd{waitObjects_[i] != nullptr ? waitObjects_[i]->readFd : -1, POLLIN, 0};
    }

    const bool infinite = timeoutMs >= kInfiniteWait;
    const int64_t deadline = NowMs() + static_cast<int64_t>(t);
    for (;;) {
        int timeout = -1;
        if (!infinite) {
            const int64_t remaining = std::max<int64_t>(deadline - NowMs(), 0);
            timeout = static_cast<int>(std::min<int64_t>(remaining, INT_MAX));
        }
        const int rc = ::poll(fds, n, timeout);
        if (rc < 0 && errno != EINTR) {
            if (TraceEnabled(kTraceEvent, 2)) {
                TraceText(
                    "Error: CDefaultEvent::GetData failed, WaitExWaitMultipleObjectsWithTimeout returns -1. Only 0 "
                    "or Timeout expected");
            }
            return GC_ERR_ERROR;
        }
        if (rc > 0) {
            const GC_ERROR status = TakeFired(fds, n, buffer, size);
            // A watched signal fired, but its source had nothing to hand over
            // after all (a stop took the buffers back meanwhile): wait on.
            if (status != GC_ERR_NO_DATA) {
                return status;
            }
        }
        // A poll timeout ends the wait once the deadline has passed; a clamped
        // poll of a very long wait just waits again.
        if (!infinite && NowMs() >= deadline) {
            return GC_ERR_TIMEOUT;
        }
    }
}

GC_ERROR CDefaultEvent::TakeFired(const pollfd* fds, size_t n, void* buffer, size_t* size) {
    size_t fired = 0;
    while (fired < n && fds[fired].revents == 0) {
        ++fired;
    }
    if (fired == 0) {
        boost::lock_guard<boost::mutex> kill(killMutex_);
        if (killCount_ > 0) {
            --killCount_;
        }
        if (killCount_ == 0) {
            WaitExEventReset(waitObjects_[0]);
        }
        return GC_ERR_ABORT;
    }
    const GC_ERROR status = ExtractEventData(buffer, size);
    // A size query delivers nothing: only a handed-over event counts as fired.
    if (counting_ == FiredCount::kHandedOver && status == GC_ERR_SUCCESS && buffer != nullptr) {
        ++firedCount_;
    }
    return status;
}

GC_ERROR CDefaultEvent::Kill() {
    boost::lock_guard<boost::mutex> kill(killMutex_);
    if (!initialised_) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (waitObjects_.empty()) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    ++killCount_;
    WaitExEventSet(waitObjects_[0]);
    return GC_ERR_SUCCESS;
}

bool CDefaultEvent::Deinit() {
    boost::unique_lock<boost::timed_mutex> wait(waitMutex_, boost::try_to_lock);
    if (!wait.owns_lock()) {
        // A thread waits in GetData: kill it for good, then wait for it to leave
        // before anything it polls is closed. An extraction that waits for a
        // lock held by this thread is woken and gives up on the teardown.
        tearingDown_ = true;
        {
            boost::lock_guard<boost::mutex> kill(killMutex_);
            if (!waitObjects_.empty()) {
                killCount_ = kTeardownKillCount;
                WaitExEventSet(waitObjects_[0]);
            }
        }
        OnTeardown();
        if (TraceEnabled(kTraceEvent, 2)) {
            TraceText("Event object in use by a thread is being deleted.");
        }
        wait.lock();
    }
    {
        boost::lock_guard<boost::mutex> kill(killMutex_);
        for (WaitExEvent* object : waitObjects_) {
            WaitExEventClose(object);
        }
        waitObjects_.clear();
        killCount_ = 0;
        initialised_ = false;
    }
    firedCount_ = 0;
    const uint64_t handle = handle_.exchange(0);
    return handle != 0 && CHandleRegistry::Instance().Unregister(handle);
}

void CDefaultEvent::SetHandle(uint64_t handle) {
    handle_ = handle;
}
