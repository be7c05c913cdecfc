// Unloading the producer while threads that recorded a last error still run:
// the thread's later exit runs the library's clean-up of its record and must
// not crash. The C runtime keeps the library mapped past dlclose until every
// thread holding such a record has ended, so the exit finds the clean-up code in
// place. Each case runs in a child process of its own, in which the dlopen of the
// case is the library's only reference, so that GCCloseLib and dlclose there do
// their whole work and a crash shows as the child's signal.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "exported/GenTLApi.h"

namespace {

// Exit codes of the child; a crash shows as a signal.
enum ChildExit { kChildOk = 0, kLoadFailed = 10, kInitFailed, kNoErrorRecorded, kCloseFailed, kUnloadFailed };

int Scenario() {
    GenTLApi api;
    std::string error;
    if (!LoadGenTL(TEST_PRODUCER_PATH, api, error)) {
        return kLoadFailed;
    }
    if (api.GCInitLib() != GC_ERR_SUCCESS) {
        return kInitFailed;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool recorded = false;
    bool unloaded = false;
    GC_ERROR seen = GC_ERR_SUCCESS;
    std::thread worker([&] {
        api.TLClose(nullptr);  // fails: records GC_ERR_INVALID_HANDLE for this thread
        GC_ERROR code = GC_ERR_SUCCESS;
        size_t size = 0;
        api.GCGetLastError(&code, nullptr, &size);
        std::unique_lock<std::mutex> lock(mutex);
        seen = code;
        recorded = true;
        changed.notify_all();
        changed.wait(lock, [&] { return unloaded; });
        // The thread ends here, after the library has been closed and unloaded.
    });
    int result = kChildOk;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return recorded; });
    }
    if (seen != GC_ERR_INVALID_HANDLE) {
        result = kNoErrorRecorded;
    }
    if (api.GCCloseLib() != GC_ERR_SUCCESS) {
        result = kCloseFailed;
    }
    if (dlclose(api.library) != 0) {
        result = kUnloadFailed;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        unloaded = true;
    }
    changed.notify_all();
    worker.join();
    return result;
}

TEST(UnloadWithThreadErrors, ThreadExitAfterUnloadDoesNotCrash) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(Scenario());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "child died with signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kChildOk);
}

}  // namespace
