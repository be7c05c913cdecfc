/*
 * Holds the limits declared in IspWaitLimits.h as two process-wide atomic nanosecond counts,
 * seeded from a default-constructed IspWaitLimits. GetIspWaitLimits takes a snapshot of both, and
 * SetIspWaitLimitsForTesting replaces both, each field on its own.
 */
#include "cameramodule/IspWaitLimits.h"

#include <atomic>
#include <cstdint>

namespace {

constexpr IspWaitLimits kDefaults;

// Nanoseconds; read at every wait, written by tests only.
std::atomic<std::int64_t> ispIdleLimit{kDefaults.ispIdle.count()};
std::atomic<std::int64_t> moduleResetLimit{kDefaults.moduleReset.count()};

}  // namespace

IspWaitLimits GetIspWaitLimits() {
    IspWaitLimits limits;
    limits.ispIdle = std::chrono::nanoseconds(ispIdleLimit.load(std::memory_order_relaxed));
    limits.moduleReset = std::chrono::nanoseconds(moduleResetLimit.load(std::memory_order_relaxed));
    return limits;
}

// The stores are relaxed because the counts publish no other data. A wait already running keeps
// the limit it read at its start.
void SetIspWaitLimitsForTesting(const IspWaitLimits& limits) {
    ispIdleLimit.store(limits.ispIdle.count(), std::memory_order_relaxed);
    moduleResetLimit.store(limits.moduleReset.count(), std::memory_order_relaxed);
}
