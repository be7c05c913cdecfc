/*
 * Process CPU time and the monotonic clock come from clock_gettime as nanoseconds, and context
 * switches and page faults from getrusage. A memcpy cost is measured against process CPU time, and
 * recorded latencies yield percentiles, maxima and counts above a bound.
 */
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace benchsupport {

namespace {

std::int64_t ClockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    // tv_sec is widened to 64 bits before the multiply: 2 s and 500 ns give 2000000500.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

double ProcessCpuSeconds() {
    return static_cast<double>(ClockNs(CLOCK_PROCESS_CPUTIME_ID)) * 1e-9;
}

ProcessCounts CountsNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Voluntary and involuntary switches are summed, and so are minor and major faults.
    return ProcessCounts{usage.ru_nvcsw + usage.ru_nivcsw, usage.ru_minflt + usage.ru_majflt};
}

std::int64_t MonotonicNs() {
    return ClockNs(CLOCK_MONOTONIC);
}

double MeanMemcpyCpuSeconds(std::size_t bytes, std::size_t destinations) {
    // There are four sources and at least one destination, so destinations of 0 still copies into
    // one buffer. Both are filled at construction, so every page is written before timing.
    std::vector<std::vector<std::uint8_t>> from(4, std::vector<std::uint8_t>(bytes, 1));
    std::vector<std::vector<std::uint8_t>> to(std::max<std::size_t>(destinations, 1),
                                              std::vector<std::uint8_t>(bytes, 2));
    const auto copy = [&](std::size_t i) {
        std::uint8_t* destination = to[i % to.size()].data();
        std::memcpy(destination, from[i % from.size()].data(), bytes);
        benchmark::DoNotOptimize(destination);
        benchmark::ClobberMemory();
    };
    for (std::size_t i = 0; i < from.size(); ++i) {
        copy(i);  // caches and TLB settle; every page is touched already
    }
    // Batches of 64 copies until 0.25 s of CPU have passed: the clock is read
    // between batches only, so its own cost stays out of the mean.
    std::size_t copies = 0;
    const double start = ProcessCpuSeconds();
    double elapsed = 0;
    // The clock is checked only after a whole batch, so at least 64 copies are counted. The result
    // is CPU seconds per copy.
    while (elapsed < 0.25) {
        for (int i = 0; i < 64; ++i) {
            copy(copies++);
        }
        elapsed = ProcessCpuSeconds() - start;
    }
    return elapsed / static_cast<double>(copies);
}

double Latencies::PercentileUs(double p) {
    if (values_.empty()) {
        return 0;
    }
    // Nearest rank is ceil(p/100 × n), clamped to 1..n. With 10 values, p=95 gives rank 10 (the
    // maximum), p=50 gives rank 5, and p=0 is clamped to rank 1.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values_.size())));
    const auto nth =
        values_.begin() + static_cast<std::ptrdiff_t>(std::min(std::max<std::size_t>(rank, 1), values_.size()) - 1);
    // nth_element reorders values_, which is why this method is not const. It puts the rank's
    // value at nth without a full sort; dividing by 1000 turns ns into µs.
    std::nth_element(values_.begin(), nth, values_.end());
    return static_cast<double>(*nth) / 1000.0;
}

double Latencies::MaxUs() const {
    return values_.empty() ? 0 : static_cast<double>(*std::max_element(values_.begin(), values_.end())) / 1000.0;
}

std::size_t Latencies::CountAbove(std::int64_t ns) const {
    return static_cast<std::size_t>(
        std::count_if(values_.begin(), values_.end(), [ns](std::int64_t v) { return v > ns; }));
}

}  // namespace benchsupport
