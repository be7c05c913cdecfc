/*
 * System calls are counted with one perf-event counter per syscall tracepoint, each tracepoint's
 * id read from tracefs. The singleton opens every counter in its constructor. Now reads their
 * running totals, and Report turns the difference from an earlier Now into per-frame benchmark
 * counters. Either all kinds are counted or none are: the first counter that cannot be opened
 * stops the rest and leaves available_ false.
 */
#include "support/SyscallCounters.h"

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace benchsupport {

namespace {

// The tracepoint of each kind, by its name under events/ of tracefs.
constexpr const char* kTracepoints[SyscallCounters::kKinds] = {
    "raw_syscalls/sys_enter",  "syscalls/sys_enter_futex", "syscalls/sys_enter_poll",  "syscalls/sys_enter_ppoll",
    "syscalls/sys_enter_read", "syscalls/sys_enter_write", "syscalls/sys_enter_ioctl",
};

// The tracepoint's id, or -1 when tracefs does not tell it.
long TracepointId(const std::string& name) {
    // Both usual tracefs mount points are tried in turn; the first readable id wins.
    for (const char* root : {"/sys/kernel/tracing/events/", "/sys/kernel/debug/tracing/events/"}) {
        std::ifstream file(root + name + "/id");
        long id = -1;
        if (file >> id) {
            return id;
        }
    }
    return -1;
}

// A counter of the tracepoint for this process and the threads it starts later.
int OpenCounter(long id) {
    perf_event_attr attr{};
    // pid 0 with cpu -1 counts this process on any CPU. inherit extends the count to threads
    // created afterwards. Group -1 makes each counter stand alone.
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.size = sizeof attr;
    attr.config = static_cast<std::uint64_t>(id);
    attr.inherit = 1;
    return static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

}  // namespace

SyscallCounters& SyscallCounters::Instance() {
    // A function-local static, so the counters are opened once, at the first call, and closed at
    // exit.
    static SyscallCounters counters;
    return counters;
}

SyscallCounters::SyscallCounters() {
    fds_.fill(-1);
    available_ = true;
    // The loop stops at the first kind that fails. Counters opened before it stay open and are
    // closed by the destructor.
    for (int kind = 0; kind < kKinds && available_; ++kind) {
        const long id = TracepointId(kTracepoints[kind]);
        fds_[kind] = id < 0 ? -1 : OpenCounter(id);
        available_ = fds_[kind] >= 0;
    }
}

SyscallCounters::~SyscallCounters() {
    for (int fd : fds_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

SyscallCounters::Counts SyscallCounters::Now() const {
    Counts counts{};
    for (int kind = 0; kind < kKinds && available_; ++kind) {
        std::uint64_t value = 0;
        // A short or failed read leaves that kind at 0. When available_ is false, nothing is read
        // and every count is 0.
        if (read(fds_[kind], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
            counts[kind] = value;
        }
    }
    return counts;
}

void SyscallCounters::Report(benchmark::State& state, const Counts& before, double frames) const {
    if (!available_ || frames <= 0) {
        return;
    }
    const Counts now = Now();
    // Each kind is its difference divided by frames: 1200 ioctl calls over 100 frames give
    // sys_ioctl 12.
    const auto per = [&](int kind) { return static_cast<double>(now[kind] - before[kind]) / frames; };
    const double all = per(kAll);
    const double poll = per(kPoll) + per(kPpoll);
    state.counters["sys"] = all;
    state.counters["sys_futex"] = per(kFutex);
    state.counters["sys_poll"] = poll;
    state.counters["sys_read"] = per(kRead);
    state.counters["sys_write"] = per(kWrite);
    state.counters["sys_ioctl"] = per(kIoctl);
    // sys_other is whatever the listed kinds leave of the total; poll and ppoll are counted once,
    // together.
    state.counters["sys_other"] = all - per(kFutex) - poll - per(kRead) - per(kWrite) - per(kIoctl);
}

}  // namespace benchsupport
