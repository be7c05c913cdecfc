// Lets a test see what another thread of the process sleeps in: the system
// call that blocks it and its first argument, read from the thread's /proc
// entries. Every wait for another thread is bounded: a thread that never gets
// there fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How long a test waits for another thread to get somewhere: ample for a
// sanitised run on a loaded machine; a passing test never waits that long.
constexpr std::chrono::seconds kThreadWaitLimit{30};

// Checks `done` until it holds (true) or kThreadWaitLimit has passed (false).
template <class Done>
bool PollUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kThreadWaitLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The calling thread's kernel thread id.
inline pid_t CurrentThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// A system call a thread sleeps in, as the kernel shows it.
struct SleepingCall {
    long number = -1;  // -1 while the thread runs (or is not known)
    std::uintptr_t firstArgument = 0;
};

// The system call the thread sleeps in.
inline SleepingCall SleepingIn(pid_t tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string field;
    // pid, (comm), state: the name has no blank in the test threads.
    if (!(stat >> field >> field >> field) || field != "S") {
        return {};
    }
    // "number 0xarg1 0xarg2 ...", or "running", or "-1 sp pc" outside a call.
    std::ifstream syscall(task + "/syscall");
    SleepingCall call;
    std::string argument;
    if (!(syscall >> call.number) || call.number < 0) {
        return {};
    }
    if (syscall >> argument) {
        call.firstArgument = static_cast<std::uintptr_t>(std::stoull(argument, nullptr, 16));
    }
    return call;
}

// The system call the thread sleeps in, or -1 while it runs (or is not known).
inline long SleepingSyscall(pid_t tid) {
    return SleepingIn(tid).number;
}

// Whether the thread still runs: an ended thread leaves the process's task list.
inline bool ThreadAlive(pid_t tid) {
    return ::access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0;
}

// Waits until the thread, once its id is known, sleeps in a system call that
// `counts` accepts, and returns that call. The number is -1 when the thread
// ended instead, so that a thread that never blocks fails the test rather than
// hangs it, and when it did not get there within kThreadWaitLimit, which fails
// the test here.
template <class Counts>
SleepingCall WaitUntilSleepingIn(const std::atomic<pid_t>& tid, Counts counts) {
    SleepingCall found;
    const bool settled = PollUntil([&] {
        const pid_t id = tid;
        if (id == 0) {
            return false;
        }
        if (!ThreadAlive(id)) {
            return true;
        }
        const SleepingCall call = SleepingIn(id);
        if (call.number >= 0 && counts(call)) {
            found = call;
            return true;
        }
        return false;
    });
    if (!settled) {
        ADD_FAILURE() << "thread " << tid << " did not sleep in an expected system call within "
                      << kThreadWaitLimit.count() << " s";
    }
    return found;
}

// Waits until the thread, once its id is known, sleeps in a system call other
// than those given, and returns that call's number; -1 when the thread ended
// instead (or, failing the test, did not get there in time).
inline long WaitUntilSleepingOutside(const std::atomic<pid_t>& tid, std::initializer_list<long> ignored) {
    return WaitUntilSleepingIn(tid,
                               [&](const SleepingCall& call) {
                                   return std::find(ignored.begin(), ignored.end(), call.number) == ignored.end();
                               })
        .number;
}

// The system call number that the kernel shows for the thread once it sleeps
// in the same call twice in a row: under a user-mode emulator (qemu-user) the
// kernel shows the host's calls, not the program's, and the emulator's own lock
// on the way in is passed by then.
inline long LearnSleepingCallNumber(const std::atomic<pid_t>& sleeper) {
    long seen = -1;
    return WaitUntilSleepingIn(sleeper,
                               [&](const SleepingCall& call) {
                                   const bool again = call.number == seen;
                                   seen = call.number;
                                   return again;
                               })
        .number;
}

// The system call number of a thread of this program that waits for a locked
// mutex, learnt from a thread that waits there.
inline long FutexCallNumber() {
    static const long number = [] {
        std::mutex held;
        std::unique_lock<std::mutex> lock(held);
        std::atomic<pid_t> sleeper{0};
        std::thread thread([&] {
            sleeper = CurrentThreadId();
            std::lock_guard<std::mutex> waiting(held);
        });
        const long learnt = LearnSleepingCallNumber(sleeper);
        lock.unlock();
        thread.join();
        return learnt;
    }();
    return number;
}

// Whether the thread sleeps in a futex operation (a mutex or condition variable).
inline bool IsFutexCall(long number) {
    return number >= 0 && number == FutexCallNumber();
}

// Whether the call is a futex operation on a word inside the object at `object`
// of `size` bytes (a mutex or condition variable, or an object holding them).
inline bool IsFutexWithin(const SleepingCall& call, const void* object, std::size_t size) {
    const auto begin = reinterpret_cast<std::uintptr_t>(object);
    return IsFutexCall(call.number) && call.firstArgument >= begin && call.firstArgument < begin + size;
}

// The system call numbers that the kernel shows for a thread of this program
// sleeping in poll(), learnt from a thread that sleeps there.
inline long LearnPollCallNumber(int timeoutMs) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return -1;
    }
    std::atomic<pid_t> sleeper{0};
    std::thread thread([&] {
        pollfd watched{pipeEnds[0], POLLIN, 0};
        sleeper = CurrentThreadId();
        ::poll(&watched, 1, timeoutMs);
    });
    const long number = LearnSleepingCallNumber(sleeper);
    ::close(pipeEnds[1]);
    thread.join();
    ::close(pipeEnds[0]);
    return number;
}

inline const std::vector<long>& PollCallNumbers() {
    static const std::vector<long> numbers{LearnPollCallNumber(-1), LearnPollCallNumber(60 * 60 * 1000)};
    return numbers;
}

// Whether the system call is one poll() sleeps in.
inline bool IsPollCall(long number) {
    const std::vector<long>& numbers = PollCallNumbers();
    return number >= 0 && std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// Waits until the thread sleeps in poll(); false when it ended instead (or,
// failing the test, did not get there in time).
inline bool WaitUntilSleepingInPoll(const std::atomic<pid_t>& tid) {
    return WaitUntilSleepingIn(tid, [](const SleepingCall& call) { return IsPollCall(call.number); }).number >= 0;
}

// Waits until the thread sleeps in a system call other than the ones poll()
// sleeps in, and returns its number; -1 when it ended instead (or, failing the
// test, did not get there in time).
inline long WaitUntilSleepingOutsidePoll(const std::atomic<pid_t>& tid) {
    return WaitUntilSleepingIn(tid, [](const SleepingCall& call) { return !IsPollCall(call.number); }).number;
}
