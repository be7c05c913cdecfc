// The event functions with a waiting thread: delivery of a filled buffer, a kill
// and an unregistration from another thread, and calls of other threads while
// one waits.
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "exported/ProducerFixture.h"
#include "support/BlockedThread.h"

namespace {

class EventFunctions : public ProducerTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProducerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenTree(t));
    }

    // EventGetData in a thread of its own.
    std::future<GC_ERROR> WaitInThread(uint64_t timeout) {
        return std::async(std::launch::async, [this, timeout] {
            waiterThread = CurrentThreadId();
            EVENT_NEW_BUFFER_DATA record{};
            size_t size = sizeof record;
            return g.EventGetData(t.event, &record, &size, timeout);
        });
    }

    // Returns once the waiting thread sleeps in poll(), which only the event's
    // wait calls.
    void AwaitPollingWaiter() { ASSERT_TRUE(WaitUntilSleepingInPoll(waiterThread)) << "the waiter never polled"; }

    std::atomic<pid_t> waiterThread{0};

    Tree t;
};

TEST_F(EventFunctions, DeliversAQueuedBuffer) {
    int tag = 0;
    void* buffer = nullptr;
    ASSERT_EQ(g.DSAllocAndAnnounceBuffer(t.stream, 64, &tag, &buffer), kOk);
    ASSERT_EQ(g.DSQueueBuffer(t.stream, buffer), kOk);
    std::future<GC_ERROR> waiter = std::async(std::launch::async, [&] {
        EVENT_NEW_BUFFER_DATA record{};
        size_t size = sizeof record;
        const GC_ERROR status = g.EventGetData(t.event, &record, &size, 5000);
        EXPECT_EQ(record.BufferHandle, buffer);
        EXPECT_EQ(record.pUserPointer, &tag);
        EXPECT_EQ(size, sizeof record);
        return status;
    });
    ASSERT_EQ(g.DSStartAcquisition(t.stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), kOk);
    EXPECT_EQ(waiter.get(), kOk);
    EXPECT_EQ(g.DSStopAcquisition(t.stream, ACQ_STOP_FLAGS_DEFAULT), kOk);

    EVENT_NEW_BUFFER_DATA record{buffer, &tag};
    void* decoded = nullptr;
    INFO_DATATYPE type = 0;
    size_t size = sizeof decoded;
    ASSERT_EQ(g.EventGetDataInfo(t.event, &record, sizeof record, EVENT_DATA_ID, &type, &decoded, &size), kOk);
    EXPECT_EQ(decoded, buffer);
}

TEST_F(EventFunctions, KillFromAnotherThreadEndsAnInfiniteWait) {
    std::future<GC_ERROR> waiter = WaitInThread(GENTL_INFINITE);
    // Other threads keep calling while one waits.
    uint32_t count = 0;
    EXPECT_EQ(g.GCGetNumPortURLs(t.stream, &count), kOk);
    EXPECT_EQ(g.EventKill(t.event), kOk);
    EXPECT_EQ(waiter.get(), kAbort);
}

TEST_F(EventFunctions, UnregisterEndsTheWaitAndTheHandle) {
    std::future<GC_ERROR> waiter = WaitInThread(GENTL_INFINITE);
    // The waiter must be inside EventGetData before the event goes away.
    AwaitPollingWaiter();
    ASSERT_EQ(g.GCUnregisterEvent(t.stream, EVENT_NEW_BUFFER), kOk);
    EXPECT_EQ(waiter.get(), kAbort);

    INFO_DATATYPE type;
    uint8_t data[16] = {};
    size_t size = sizeof data;
    EXPECT_EQ(g.EventGetData(t.event, data, &size, 0), kBadHandle);
    EXPECT_EQ(g.EventGetInfo(t.event, EVENT_EVENT_TYPE, &type, data, &size), kBadHandle);
    EXPECT_EQ(g.EventFlush(t.event), kBadHandle);
    EXPECT_EQ(g.EventGetDataInfo(t.event, data, sizeof data, EVENT_DATA_ID, &type, data, &size), kBadHandle);
    EXPECT_EQ(g.EventKill(t.event), kBadHandle);
}

TEST_F(EventFunctions, TimeoutIsRecordedInTheWaitingThread) {
    std::future<LastError> waiter = std::async(std::launch::async, [this] {
        uint8_t data[16];
        size_t size = sizeof data;
        EXPECT_EQ(g.EventGetData(t.event, data, &size, 10), kTimeout);
        return ReadLastError(g);
    });
    EXPECT_EQ(waiter.get().code, kTimeout);
    EXPECT_EQ(ReadLastError(g).code, kOk);  // another thread's record
}

}  // namespace
