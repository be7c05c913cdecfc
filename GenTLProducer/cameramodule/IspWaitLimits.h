// Limits of the camera module's bounded waits on the ISP and on the module
// microcontroller. A wait that reaches its limit fails the operation that waits.
#pragma once

#include <chrono>

struct IspWaitLimits {
    // Each wait for ATOMIC bit 0 or SYS_START bit 8 to clear: 10.1 s.
    std::chrono::nanoseconds ispIdle{10100000000LL};
    // The module answering again after its reset, before the firmware upload is
    // tried once more: 2.0 s.
    std::chrono::nanoseconds moduleReset{2000000000LL};
};

// The limits in force.
IspWaitLimits GetIspWaitLimits();

// Replaces the limits in force, so that tests of a stuck ISP need not wait the
// full limits. For tests only; takes effect at the next wait.
void SetIspWaitLimitsForTesting(const IspWaitLimits& limits);
