// Lets a test see what another thread of the process sleeps in: the number of
// the system call that blocks it, read from the thread's /proc entries.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>

// The calling thread's kernel thread id.
inline pid_t CurrentThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The system call the thread sleeps in, or -1 while it runs (or is not known).
inline long SleepingSyscall(pid_t tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string field;
    // pid, (comm), state: the name has no blank in the test threads.
    if (!(stat >> field >> field >> field) || field != "S") {
        return -1;
    }
    std::ifstream syscall(task + "/syscall");
    long number = -1;
    return syscall >> number ? number : -1;
}

// Whether the thread still runs: an ended thread leaves the process's task list.
inline bool ThreadAlive(pid_t tid) {
    return ::access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0;
}

// Waits until the thread, once its id is known, sleeps in a system call other
// than those given, and returns that call's number; -1 when the thread ended
// instead, so that a thread that never blocks fails the test rather than hangs it.
inline long WaitUntilSleepingOutside(const std::atomic<pid_t>& tid, std::initializer_list<long> ignored) {
    for (;;) {
        if (tid != 0 && !ThreadAlive(tid)) {
            return -1;
        }
        const long number = tid != 0 ? SleepingSyscall(tid) : -1;
        bool counts = number >= 0;
        for (long skip : ignored) {
            counts = counts && number != skip;
        }
        if (counts) {
            return number;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Whether the system call is one poll() sleeps in (poll where the architecture
// has it, ppoll everywhere).
inline bool IsPollCall(long number) {
#ifdef SYS_poll
    if (number == SYS_poll) {
        return true;
    }
#endif
    return number == SYS_ppoll;
}

// Waits until the thread sleeps in poll(); false when it ended instead.
inline bool WaitUntilSleepingInPoll(pid_t tid) {
    while (ThreadAlive(tid)) {
        if (IsPollCall(SleepingSyscall(tid))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Waits until the thread sleeps in a system call other than the ones poll()
// sleeps in (poll where the architecture has it, ppoll everywhere).
inline long WaitUntilSleepingOutsidePoll(const std::atomic<pid_t>& tid) {
#ifdef SYS_poll
    return WaitUntilSleepingOutside(tid, {SYS_poll, SYS_ppoll});
#else
    return WaitUntilSleepingOutside(tid, {SYS_ppoll});
#endif
}
