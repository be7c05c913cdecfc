// Trace lines of events and queue moves; run with GENTL_TRACE_FLAGS=0x240 and
// GENTL_TRACE_LEVEL=6 (tests/events/CMakeLists.txt).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "framework/BufferQueue.h"
#include "framework/DefaultEvent.h"
#include "framework/DefaultStreamBuffer.h"
#include "framework/WaitExEvent.h"
#include "support/WaitForWaiter.h"

namespace {

// An event whose watched signal never fires: its waiter stays in the wait
// until the teardown ends it.
class QuietEvent : public CDefaultEvent {
public:
    // Checks the stderr trace lines for two cases: Deinit of an event while a thread waits on it,
    // and a stream buffer moved between two BufferQueues. QuietEvent creates one signal, watches
    // it and never sets it, and its extraction returns GC_ERR_NO_DATA, so a GetData waiter with
    // GENTL_INFINITE stays blocked until Deinit aborts it. Its public Init hides the base Init, so
    // only its own signal can be watched. The capture starts after WaitForWaiter and ends when
    // Deinit returns.
    QuietEvent() : signal_(WaitExEventCreate()) {}
    // Deinit comes before the signal is closed because the event still watches signal_.
    ~QuietEvent() override {
        Deinit();
        WaitExEventClose(signal_);
    }
    GC_ERROR Init() { return CDefaultEvent::Init(&signal_, 1); }
    GC_ERROR GetInfo(EVENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetDataInfo(const void*, size_t, EVENT_DATA_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR Flush() override { return GC_ERR_SUCCESS; }
    GC_ERROR ExtractEventData(void*, size_t*) override { return GC_ERR_NO_DATA; }

private:
    using CDefaultEvent::Init;
    WaitExEvent* signal_;
};

TEST(EventTraceTest, TeardownDuringAWaitIsTraced) {
    QuietEvent event;
    ASSERT_EQ(event.Init(), GC_ERR_SUCCESS);
    std::atomic<GC_ERROR> result{GC_ERR_SUCCESS};
    std::thread waiter([&] {
        size_t size = 0;
        result = event.GetData(nullptr, &size, GENTL_INFINITE);
    });
    WaitForWaiter(event);
    testing::internal::CaptureStderr();
    event.Deinit();
    const std::string out = testing::internal::GetCapturedStderr();
    waiter.join();
    EXPECT_EQ(result, GC_ERR_ABORT);
    EXPECT_NE(out.find("Event object in use by a thread is being deleted.\n"), std::string::npos) << out;
}

// The first move comes from no queue and is traced as "New item". The second is traced with the
// new queue, the old queue and the item, printed with the same %p format used to build moved.
TEST(EventTraceTest, QueueMovesAreTraced) {
    BufferQueue first;
    BufferQueue second;
    CDefaultStreamBuffer buffer(0, 0);
    testing::internal::CaptureStderr();
    BufferQueue::MoveToQueue(&first, &buffer);
    BufferQueue::MoveToQueue(&second, &buffer);
    const std::string out = testing::internal::GetCapturedStderr();
    char moved[128];
    std::snprintf(moved, sizeof moved, "new Queue=%p old Queue=%p Item=%p\n", static_cast<void*>(&second),
                  static_cast<void*>(&first), static_cast<void*>(&buffer));
    EXPECT_NE(out.find("New item: new Queue="), std::string::npos) << out;
    EXPECT_NE(out.find(moved), std::string::npos) << out;
    // Unlinks the buffer from second before the locals are destroyed.
    second.UnlinkAll();
}

}  // namespace
