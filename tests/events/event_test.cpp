// Event objects: pipe signal, timed wait, kill, teardown during a wait, and the
// module-event kind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/DefaultEvent.h"
#include "framework/NodemapDeliveredEvent.h"
#include "framework/WaitExEvent.h"
#include "support/BlockedThread.h"
#include "support/WaitForWaiter.h"

namespace {

// Tests the generic event on a pipe-backed signal and the module event queue. EventTest creates
// one source signal and wraps it in a TestEvent that watches only that signal. Each test then
// drives GetData, Kill and Deinit from one or two threads. The cross-thread tests first call
// WaitForWaiter, so that Kill, a signal or Deinit reaches a call already blocked in its wait
// instead of racing its start. ModuleEventTest covers CNodemapDeliveredEvent through pushes,
// reads, info queries and Flush. kInfinite, with all 64 bits set, is the timeout for waits that
// only another thread can end.
constexpr uint64_t kInfinite = 0xFFFFFFFFFFFFFFFFull;

// A generic event watching one source signal; each extraction consumes the
// source and may be made to block until the event is torn down.
class TestEvent : public CDefaultEvent {
public:
    // source_ is only stored; TestEvent resets the signal but never closes it, and the fixture's
    // TearDown closes it after the event is gone.
    explicit TestEvent(WaitExEvent* source) : source_(source) {}
    // Deinit runs here, while TestEvent is still complete, so a waiter still inside
    // ExtractEventData is ended before this object's members go away.
    ~TestEvent() override { Deinit(); }

    // The tests use only GetData, Kill, Deinit and GetFiredCount, so these overrides return fixed
    // codes.
    GC_ERROR GetInfo(EVENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetDataInfo(const void*, size_t, EVENT_DATA_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR Flush() override { return GC_ERR_SUCCESS; }

    // Normally the call consumes the source signal, so the next zero-timeout wait times out. In
    // blocking mode it flags extracting and spins until teardown starts.
    GC_ERROR ExtractEventData(void*, size_t*) override {
        if (blockUntilTeardown) {
            extracting = true;
            // Left only for the teardown: a teardown that never comes leaves
            // leftExtraction false, and the test fails.
            leftExtraction = PollUntil([this] { return IsTearingDown(); });
            // The aborted extraction surfaces as GetData's own result, which the teardown tests
            // expect to be GC_ERR_ABORT.
            return GC_ERR_ABORT;
        }
        // Without this reset the source would stay set, and every later wait would report data
        // again instead of GC_ERR_TIMEOUT.
        WaitExEventReset(source_);
        return GC_ERR_SUCCESS;
    }

    // The three flags are atomic because the waiter thread writes them while the test thread polls
    // them.
    std::atomic<bool> blockUntilTeardown{false};
    std::atomic<bool> extracting{false};
    std::atomic<bool> leftExtraction{false};

private:
    WaitExEvent* source_;
};

class EventTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = WaitExEventCreate();
        ASSERT_NE(source, nullptr);
        event.reset(new TestEvent(source));
        WaitExEvent* watched[] = {source};
        ASSERT_EQ(event->Init(watched, 1), GC_ERR_SUCCESS);
    }
    // The event goes before the signal it watches is closed, which is the reverse of the order in
    // SetUp.
    void TearDown() override {
        event.reset();
        WaitExEventClose(source);
    }
    // A null buffer makes this a size query. It still runs the extraction, which resets the
    // source, but it does not count as a handed-over event.
    GC_ERROR Get(uint64_t timeout) {
        size_t size = 0;
        return event->GetData(nullptr, &size, timeout);
    }
    // PollUntil returns false when it gives up, so the assertion fails if the flag never turned
    // true.
    static void WaitUntil(const std::atomic<bool>& flag) {
        ASSERT_TRUE(PollUntil([&] { return flag.load(); })) << "the other thread never got there";
    }

    WaitExEvent* source = nullptr;
    std::unique_ptr<TestEvent> event;
};

// Two Sets followed by one Reset leave the signal clear, so Set marks a state and does not add to
// a count.
TEST(WaitExEventTest, SetIsIdempotentAndOneResetClears) {
    WaitExEvent* signal = WaitExEventCreate();
    ASSERT_NE(signal, nullptr);
    WaitExEvent* copy = WaitExEventDuplicate(signal);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(WaitExEventIsSet(copy));
    WaitExEventSet(signal);
    WaitExEventSet(signal);
    EXPECT_TRUE(WaitExEventIsSet(copy));  // the duplicate reads the same pipe
    WaitExEventReset(signal);
    EXPECT_FALSE(WaitExEventIsSet(signal));
    WaitExEventReset(signal);  // an empty pipe resets without blocking
    WaitExEventClose(copy);
    WaitExEventClose(signal);
}

// A null signal makes Set report EINVAL through errno and makes Duplicate return null. Close
// accepts null.
TEST(WaitExEventTest, NullSignalIsHarmless) {
    errno = 0;
    WaitExEventSet(nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(WaitExEventDuplicate(nullptr), nullptr);
    WaitExEventClose(nullptr);
}

// Kills and data pending before a series of zero-timeout waits.
struct KillCase {
    // Used as the suffix of the generated test name.
    const char* name;
    // Number of Kill calls made before any wait.
    int kills;
    // Whether the source is set after the kills.
    bool data;
    // The expected result of each zero-timeout Get, in call order.
    std::vector<GC_ERROR> results;
};

class KillSequenceTest : public EventTest, public ::testing::WithParamInterface<KillCase> {};

// Each Kill is held until one wait consumes it. A pending kill is reported before pending data.
TEST_P(KillSequenceTest, EachKillAbortsExactlyOneWait) {
    const KillCase& c = GetParam();
    for (int i = 0; i < c.kills; ++i) {
        ASSERT_EQ(event->Kill(), GC_ERR_SUCCESS);
    }
    if (c.data) {
        WaitExEventSet(source);
    }
    for (GC_ERROR expected : c.results) {
        EXPECT_EQ(Get(0), expected);
    }
}

// For example, "two_kills" gives ABORT, ABORT, then TIMEOUT, so kills do not merge.
// "kill_beats_data" gives ABORT first, then SUCCESS for the data.
INSTANTIATE_TEST_SUITE_P(
    Cases, KillSequenceTest,
    ::testing::Values(KillCase{"nothing", 0, false, {GC_ERR_TIMEOUT}},
                      KillCase{"one_kill", 1, false, {GC_ERR_ABORT, GC_ERR_TIMEOUT}},
                      KillCase{"two_kills", 2, false, {GC_ERR_ABORT, GC_ERR_ABORT, GC_ERR_TIMEOUT}},
                      KillCase{"kill_beats_data", 1, true, {GC_ERR_ABORT, GC_ERR_SUCCESS, GC_ERR_TIMEOUT}},
                      KillCase{"data", 0, true, {GC_ERR_SUCCESS, GC_ERR_TIMEOUT}}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

// Trace: the GetData with a buffer counts 1, the size query after the second Set adds nothing, and
// the killed wait adds nothing, so the total is 1.
TEST_F(EventTest, FiredCountCountsHandedOverEvents) {
    WaitExEventSet(source);
    uint8_t data[16];
    size_t size = sizeof data;
    ASSERT_EQ(event->GetData(data, &size, 0), GC_ERR_SUCCESS);
    WaitExEventSet(source);
    ASSERT_EQ(Get(0), GC_ERR_SUCCESS);  // a size query hands nothing over
    ASSERT_EQ(event->Kill(), GC_ERR_SUCCESS);
    ASSERT_EQ(Get(0), GC_ERR_ABORT);
    EXPECT_EQ(event->GetFiredCount(), 1u);
}

// Before Init every call gives NOT_INITIALIZED. Init with zero signals succeeds, but then GetData
// gives GC_ERR_ERROR and Kill gives NOT_IMPLEMENTED. Deinit returns the event to the uninitialised
// state.
TEST(EventStateTest, UninitialisedAndEmptyEvents) {
    TestEvent event(nullptr);
    size_t size = 0;
    EXPECT_EQ(event.GetData(nullptr, &size, 0), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(event.Kill(), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(event.Init(nullptr, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(event.GetData(nullptr, &size, 0), GC_ERR_ERROR);
    EXPECT_EQ(event.Kill(), GC_ERR_NOT_IMPLEMENTED);
    event.Deinit();
    EXPECT_EQ(event.GetData(nullptr, &size, 0), GC_ERR_NOT_INITIALIZED);
}

// The null entry is skipped, so the wait follows only source: it times out while source is clear
// and succeeds once it is set.
TEST(EventStateTest, NullWatchedSignalIsSkipped) {
    WaitExEvent* source = WaitExEventCreate();
    TestEvent event(source);
    WaitExEvent* watched[] = {nullptr, source};
    ASSERT_EQ(event.Init(watched, 2), GC_ERR_SUCCESS);
    size_t size = 0;
    EXPECT_EQ(event.GetData(nullptr, &size, 0), GC_ERR_TIMEOUT);
    WaitExEventSet(source);
    EXPECT_EQ(event.GetData(nullptr, &size, 0), GC_ERR_SUCCESS);
    event.Deinit();
    WaitExEventClose(source);
}

// The kill reaches a thread already blocked with no timeout and ends its wait with GC_ERR_ABORT.
TEST_F(EventTest, KillFromAnotherThreadEndsAnInfiniteWait) {
    std::atomic<GC_ERROR> result{GC_ERR_SUCCESS};
    std::thread waiter([&] { result = Get(kInfinite); });
    WaitForWaiter(*event);
    ASSERT_EQ(event->Kill(), GC_ERR_SUCCESS);
    waiter.join();
    EXPECT_EQ(result, GC_ERR_ABORT);
}

TEST_F(EventTest, DataFromAnotherThreadEndsAnInfiniteWait) {
    std::atomic<GC_ERROR> result{GC_ERR_ERROR};
    std::thread waiter([&] { result = Get(kInfinite); });
    WaitForWaiter(*event);
    WaitExEventSet(source);
    waiter.join();
    EXPECT_EQ(result, GC_ERR_SUCCESS);
}

// After Deinit has aborted the waiter, the event is back in the uninitialised state for both
// GetData and Kill.
TEST_F(EventTest, DeinitDuringAnInfiniteWaitAbortsTheWaiter) {
    std::atomic<GC_ERROR> result{GC_ERR_SUCCESS};
    std::thread waiter([&] { result = Get(kInfinite); });
    WaitForWaiter(*event);
    event->Deinit();
    waiter.join();
    EXPECT_EQ(result, GC_ERR_ABORT);
    EXPECT_EQ(Get(0), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(event->Kill(), GC_ERR_NOT_INITIALIZED);
}

// With the source set, the waiter's wait fires at once and enters the blocking extraction, where
// it stays until Deinit begins.
TEST_F(EventTest, DeinitReturnsOnlyAfterTheWaiterHasLeft) {
    event->blockUntilTeardown = true;
    WaitExEventSet(source);
    std::atomic<GC_ERROR> result{GC_ERR_SUCCESS};
    std::thread waiter([&] { result = Get(kInfinite); });
    WaitUntil(event->extracting);
    event->Deinit();
    // The waiter held the wait lock until it left its extraction; Deinit waited
    // for it before closing what the waiter used.
    EXPECT_TRUE(event->leftExtraction);
    waiter.join();
    EXPECT_EQ(result, GC_ERR_ABORT);
}

// The first thread holds the wait lock inside its extraction, so a second GetData with timeout 10
// gives up on the lock with GC_ERR_TIMEOUT. Deinit then frees the first thread.
TEST_F(EventTest, SecondWaiterTimesOutOnTheWaitLock) {
    event->blockUntilTeardown = true;
    WaitExEventSet(source);
    std::thread first([&] { Get(kInfinite); });
    WaitUntil(event->extracting);
    EXPECT_EQ(Get(10), GC_ERR_TIMEOUT);
    event->Deinit();
    first.join();
}

// Module events ---------------------------------------------------------------

class ModuleEventTest : public ::testing::Test {
protected:
    // Init runs once per test. A second call gives GC_ERR_RESOURCE_IN_USE, as InfoAndSecondInit
    // checks.
    void SetUp() override { ASSERT_EQ(event.Init(), GC_ERR_SUCCESS); }
    // Pushes event id 0x1234 with the four-byte value 1.
    void PushDeviceLost() {
        const uint32_t value = 1;
        event.PushEvent(0x1234, &value, sizeof value);
    }
    // Only the status is checked; the returned type is ignored, and a failed query returns 0.
    uint64_t InfoU64(EVENT_INFO_CMD cmd) {
        uint64_t value = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(event.GetInfo(cmd, &type, &value, &size), GC_ERR_SUCCESS);
        return value;
    }

    CNodemapDeliveredEvent event{4};
};

// An item is three 32-bit words: the fixed first word, the id and the value, which gives a size of
// 12.
TEST_F(ModuleEventTest, DeviceLostItemAndItsDataInfo) {
    PushDeviceLost();
    uint32_t item[3] = {};
    size_t size = sizeof item;
    ASSERT_EQ(event.GetData(item, &size, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(item[0], 0x84F29E31u);
    EXPECT_EQ(item[1], 0x1234u);
    EXPECT_EQ(item[2], 1u);

    INFO_DATATYPE type = 0;
    int32_t id = 0;
    size_t outSize = sizeof id;
    // The same id comes back as INT32 for EVENT_DATA_ID and as UINT64 for EVENT_DATA_NUMID.
    ASSERT_EQ(event.GetDataInfo(item, sizeof item, EVENT_DATA_ID, &type, &id, &outSize), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_INT32);
    EXPECT_EQ(id, 0x1234);
    uint64_t numId = 0;
    outSize = sizeof numId;
    ASSERT_EQ(event.GetDataInfo(item, sizeof item, EVENT_DATA_NUMID, &type, &numId, &outSize), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_UINT64);
    EXPECT_EQ(numId, 0x1234u);
    uint8_t value[8] = {};
    outSize = sizeof value;
    // The value comes back as a buffer of the pushed uint32_t's four raw bytes, with outSize set
    // to 4.
    ASSERT_EQ(event.GetDataInfo(item, sizeof item, EVENT_DATA_VALUE, &type, value, &outSize), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_BUFFER);
    EXPECT_EQ(outSize, 4u);
    EXPECT_EQ(std::vector<uint8_t>(value, value + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
}

// Rejections: a 4-byte item gives INVALID_PARAMETER, a wrong first word gives INVALID_BUFFER, an
// output of 2 bytes gives BUFFER_TOO_SMALL, and command 7 gives NOT_IMPLEMENTED.
TEST_F(ModuleEventTest, RefusedDataInfo) {
    uint32_t item[3] = {0x84F29E31u, 0x1234, 1};
    uint32_t badMagic[3] = {0x12345678u, 0x1234, 1};
    INFO_DATATYPE type = 0;
    uint64_t out = 0;
    size_t outSize = sizeof out;
    EXPECT_EQ(event.GetDataInfo(item, 4, EVENT_DATA_ID, &type, &out, &outSize), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(event.GetDataInfo(badMagic, 12, EVENT_DATA_ID, &type, &out, &outSize), GC_ERR_INVALID_BUFFER);
    outSize = 2;
    EXPECT_EQ(event.GetDataInfo(item, 12, EVENT_DATA_ID, &type, &out, &outSize), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(event.GetDataInfo(item, 12, 7, &type, &out, &outSize), GC_ERR_NOT_IMPLEMENTED);
    // An unknown command also clears the outputs: the type becomes UNKNOWN and the size 0.
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(outSize, 0u);
}

// A pushed event counts once as fired; neither a size query nor a read counts it again.
TEST_F(ModuleEventTest, SmallBufferKeepsTheItemAndOnlyThePushCounts) {
    // Trace: the push sets fired to 1. The 8-byte read fails and leaves the item, and the size
    // query reports 12 and leaves it too. The 12-byte read removes it, and fired stays 1.
    PushDeviceLost();
    EXPECT_EQ(InfoU64(EVENT_NUM_FIRED), 1u);
    uint8_t small[8];
    size_t size = sizeof small;
    EXPECT_EQ(event.GetData(small, &size, 0), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(InfoU64(EVENT_NUM_IN_QUEUE), 1u);
    size = 0;
    ASSERT_EQ(event.GetData(nullptr, &size, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(InfoU64(EVENT_NUM_IN_QUEUE), 1u);
    uint8_t item[12];
    size = sizeof item;
    ASSERT_EQ(event.GetData(item, &size, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(InfoU64(EVENT_NUM_IN_QUEUE), 0u);
    EXPECT_EQ(InfoU64(EVENT_NUM_FIRED), 1u);
}

// Flush drops both queued items. A 5-byte push exceeds EVENT_INFO_DATA_SIZE_MAX of 4, so it is not
// queued and the wait still times out.
TEST_F(ModuleEventTest, FlushEmptiesTheQueueAndOversizePushIsDropped) {
    PushDeviceLost();
    PushDeviceLost();
    ASSERT_EQ(event.Flush(), GC_ERR_SUCCESS);
    EXPECT_EQ(InfoU64(EVENT_NUM_IN_QUEUE), 0u);
    size_t size = 0;
    EXPECT_EQ(event.GetData(nullptr, &size, 0), GC_ERR_TIMEOUT);
    const uint8_t five[5] = {};
    event.PushEvent(1, five, sizeof five);
    EXPECT_EQ(InfoU64(EVENT_NUM_IN_QUEUE), 0u);
    EXPECT_EQ(event.GetData(nullptr, &size, 0), GC_ERR_TIMEOUT);
}

// EVENT_SIZE_MAX of 12 equals the three-word item, and 4 is the largest value a push may carry.
TEST_F(ModuleEventTest, InfoAndSecondInit) {
    INFO_DATATYPE type = 0;
    int32_t kind = 0;
    size_t size = sizeof kind;
    ASSERT_EQ(event.GetInfo(EVENT_EVENT_TYPE, &type, &kind, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(kind, EVENT_MODULE);
    EXPECT_EQ(InfoU64(EVENT_SIZE_MAX), 12u);
    EXPECT_EQ(InfoU64(EVENT_INFO_DATA_SIZE_MAX), 4u);
    EXPECT_EQ(event.Init(), GC_ERR_RESOURCE_IN_USE);
}

// The push comes from the main thread while the waiter is already blocked, and it wakes the waiter
// with the 12-byte item.
TEST_F(ModuleEventTest, PushFromAnotherThreadWakesAnInfiniteWait) {
    std::atomic<GC_ERROR> result{GC_ERR_ERROR};
    uint8_t item[12];
    std::thread waiter([&] {
        size_t size = sizeof item;
        result = event.GetData(item, &size, kInfinite);
    });
    WaitForWaiter(event);
    PushDeviceLost();
    waiter.join();
    EXPECT_EQ(result, GC_ERR_SUCCESS);
}

// Deinit ends a module-event wait with no timeout in the same way as the generic event: the waiter
// gets GC_ERR_ABORT.
TEST_F(ModuleEventTest, DeinitDuringAWaitAborts) {
    std::atomic<GC_ERROR> result{GC_ERR_SUCCESS};
    std::thread waiter([&] {
        size_t size = 0;
        result = event.GetData(nullptr, &size, kInfinite);
    });
    WaitForWaiter(event);
    event.Deinit();
    waiter.join();
    EXPECT_EQ(result, GC_ERR_ABORT);
}

}  // namespace
