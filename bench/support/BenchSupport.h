// Measuring helpers shared by the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchsupport {

// CPU time of the whole process (every thread) so far, in seconds.
double ProcessCpuSeconds();

// Context switches and minor page faults of the process so far.
struct ProcessCounts {
    long contextSwitches;
    long pageFaults;
};
ProcessCounts CountsNow();

// Monotonic clock (the one V4L2 buffer timestamps use), in nanoseconds.
std::int64_t MonotonicNs();

// Mean process CPU seconds of one memcpy of `bytes` from four touched sources
// (as frames come from four driver buffers) into `destinations` touched buffers
// in turn (the consumer's), over a quarter of a second of copies. Measured afresh
// at each call, so that a ratio compares figures taken under the same load.
double MeanMemcpyCpuSeconds(std::size_t bytes, std::size_t destinations);

// Delivery latencies of one run, in nanoseconds.
class Latencies {
public:
    void Reserve(std::size_t count) { values_.reserve(count); }
    void Add(std::int64_t ns) { values_.push_back(ns); }
    std::size_t Count() const { return values_.size(); }
    // The p-th percentile (0 < p <= 100) in microseconds; 0 without samples.
    double PercentileUs(double p);
    double MaxUs() const;
    std::size_t CountAbove(std::int64_t ns) const;

private:
    std::vector<std::int64_t> values_;
};

}  // namespace benchsupport
