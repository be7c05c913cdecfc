// Lets a test act on an event only once another thread waits in its GetData.
#pragma once

#include <gtest/gtest.h>

#include "framework/DefaultEvent.h"
#include "support/BlockedThread.h"

// Waits until a thread waits in the event's GetData; false, failing the test,
// when none does within kThreadWaitLimit.
inline bool WaitForWaiter(const CDefaultEvent& event) {
    const bool waiting = PollUntil([&] { return event.HasWaiter(); });
    if (!waiting) {
        ADD_FAILURE() << "no thread came to wait for the event";
    }
    return waiting;
}
