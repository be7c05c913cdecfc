// System calls of the whole process, counted by the kernel as they are made
// (its syscall tracepoints through perf events): the calls themselves are not
// slowed down or reordered, unlike under a tracer. The counters are inherited
// by the threads started after they were opened, so the process opens them
// before it starts any thread. Without access to the tracepoints (tracefs not
// readable, perf events refused) nothing is counted and nothing is reported.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace benchsupport {

class SyscallCounters {
public:
    // The kinds counted apart; the rest counts as "other".
    enum Kind { kAll, kFutex, kPoll, kPpoll, kRead, kWrite, kIoctl, kKinds };
    using Counts = std::array<std::uint64_t, kKinds>;

    // The process's counters, opened at the first call.
    static SyscallCounters& Instance();

    bool Available() const { return available_; }
    Counts Now() const;
    // Per frame since `before`: "sys" (all), "sys_futex", "sys_poll" (poll and
    // ppoll), "sys_read", "sys_write", "sys_ioctl" and "sys_other".
    void Report(benchmark::State& state, const Counts& before, double frames) const;

private:
    SyscallCounters();
    ~SyscallCounters();

    std::array<int, kKinds> fds_{};
    bool available_ = false;
};

}  // namespace benchsupport
