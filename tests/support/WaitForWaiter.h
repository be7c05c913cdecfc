// Lets a test act on an event only once another thread waits in its GetData.
#pragma once

#include <chrono>
#include <thread>

#include "framework/DefaultEvent.h"

inline void WaitForWaiter(const CDefaultEvent& event) {
    while (!event.HasWaiter()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
