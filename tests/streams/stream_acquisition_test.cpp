// Acquisition start and stop, delivery through the new-buffer event with the
// automatic stop, the stream's information and its register space.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capi/HandleRegistry.h"
#include "framework/DefaultEvent.h"
#include "framework/EventNewBuffer.h"
#include "framework/RegisterMap.h"
#include "streams/TestStream.h"
#include "support/BlockedThread.h"
#include "support/WaitForWaiter.h"

namespace {

// Each test starts with the TestStream open; the helpers wrap the stream's info, port and event
// calls and check their status as they go.
class StreamAcquisitionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(stream.Open(), GC_ERR_SUCCESS); }

    // Buffer i gets &privates[i] as its user pointer, so at most eight buffers can be announced;
    // the first `queued` ones are queued and all handles come back in announce order.
    std::vector<BUFFER_HANDLE> AnnounceAndQueue(int announced, int queued) {
        std::vector<BUFFER_HANDLE> handles;
        for (int i = 0; i < announced; ++i) {
            BUFFER_HANDLE handle = nullptr;
            EXPECT_EQ(stream.AllocAndAnnounceBuffer(64, &privates[i], &handle), GC_ERR_SUCCESS);
            if (i < queued) {
                EXPECT_EQ(stream.QueueBuffer(handle), GC_ERR_SUCCESS);
            }
            handles.push_back(handle);
        }
        return handles;
    }
    uint64_t StreamInfo(STREAM_INFO_CMD cmd) {
        INFO_DATATYPE type = 0;
        uint64_t value = 0;
        size_t size = sizeof value;
        EXPECT_EQ(stream.GetInfo(cmd, &type, &value, &size), GC_ERR_SUCCESS);
        // For a reply of size 1, only the low byte of value is kept, so a one-byte answer compares
        // as a small number.
        return size == 1 ? (value & 0xFF) : value;
    }
    uint32_t ReadRegister(uint64_t address) {
        uint32_t value = 0;
        size_t size = sizeof value;
        EXPECT_EQ(stream.ReadPort(address, &value, &size), GC_ERR_SUCCESS);
        return value;
    }
    void WriteRegister(uint64_t address, uint32_t value) {
        size_t size = sizeof value;
        ASSERT_EQ(stream.WritePort(address, &value, &size), GC_ERR_SUCCESS);
    }
    uint64_t EventInfo(IEvent& event, EVENT_INFO_CMD cmd) {
        INFO_DATATYPE type = 0;
        uint64_t value = 0;
        size_t size = sizeof value;
        EXPECT_EQ(event.GetInfo(cmd, &type, &value, &size), GC_ERR_SUCCESS);
        return value;
    }
    boost::shared_ptr<IEvent> Register() {
        EVENT_HANDLE handle = nullptr;
        EXPECT_EQ(stream.RegisterEvent(EVENT_NEW_BUFFER, &handle), GC_ERR_SUCCESS);
        // Besides success, the handle's low four bits must be 3; the registry then turns the
        // handle back into the event object the tests call.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(handle) & 0xF, 3u);
        return CHandleRegistry::Instance().GetEvent(reinterpret_cast<uintptr_t>(handle));
    }

    TestStream stream;
    int privates[8] = {};
};

// The checks of a start, in their order.
struct StartCase {
    const char* name;
    bool open;
    bool acquiring;
    uint64_t count;
    int announced;
    // True writes 1 to register 0x134 before the start, which lets a start with no buffer
    // announced succeed.
    bool announceAnytime;
    ACQ_START_FLAGS flags;
    GC_ERROR expected;
};

class StartCheckTest : public StreamAcquisitionTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartCheckTest, ChecksComeInOrder) {
    const StartCase& c = GetParam();
    // Buffers are only announced, never queued, so no start in these cases depends on a queued
    // buffer.
    AnnounceAndQueue(c.announced, 0);
    if (c.announceAnytime) {
        WriteRegister(0x134, 1);
    }
    // The acquiring flag is forced directly, without running any hook, and reset at the end so the
    // fixture's stream is not left marked as acquiring.
    stream.SetAcquiring(c.acquiring);
    if (!c.open) {
        stream.Close();
    }
    stream.calls.clear();
    EXPECT_EQ(stream.StartAcquisition(c.flags, c.count), c.expected);
    // A rejected start must run no hook at all, while a start that succeeds must have run at least
    // one.
    EXPECT_EQ(stream.calls.empty(), c.expected != GC_ERR_SUCCESS);
    stream.SetAcquiring(false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartCheckTest,
    ::testing::Values(StartCase{"closed", false, true, 0, 0, false, 1, GC_ERR_NOT_INITIALIZED},
                      StartCase{"acquiring", true, true, 0, 0, false, 1, GC_ERR_RESOURCE_IN_USE},
                      StartCase{"count_zero", true, false, 0, 0, false, 1, GC_ERR_INVALID_PARAMETER},
                      StartCase{"nothing_announced", true, false, 1, 0, false, 1, GC_ERR_INVALID_BUFFER},
                      StartCase{"flags", true, false, 1, 1, false, 1, GC_ERR_NOT_IMPLEMENTED},
                      StartCase{"announced", true, false, 1, 1, false, 0, GC_ERR_SUCCESS},
                      StartCase{"announce_anytime", true, false, 1, 0, true, 0, GC_ERR_SUCCESS}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// A start whose hook fails leaves the stream as it was: idle, its counts and
// its queued buffers as before, so that the consumer may simply try again.
struct FailedStartCase {
    const char* name;
    const char* hook;
    // The exact hook sequence, so an extra or missing step in the failed start shows up.
    std::vector<std::string> calls;  // the hooks the failed start ran
};

class FailedStartTest : public StreamAcquisitionTest, public ::testing::WithParamInterface<FailedStartCase> {};

TEST_P(FailedStartTest, LeavesTheStreamIdle) {
    const FailedStartCase& c = GetParam();
    // Two queued buffers: the first acquisition takes handles[0], leaving handles[1] queued for
    // the retry to deliver.
    const std::vector<BUFFER_HANDLE> handles = AnnounceAndQueue(2, 2);
    boost::shared_ptr<IEvent> event = Register();
    // A first acquisition delivers one buffer, so that the counts are not zero.
    ASSERT_EQ(stream.StartAcquisition(0, GENTL_INFINITE), GC_ERR_SUCCESS);
    stream.FinishFrames(1);
    EVENT_NEW_BUFFER_DATA data{};
    size_t size = sizeof data;
    ASSERT_EQ(event->GetData(&data, &size, 0), GC_ERR_SUCCESS);
    ASSERT_EQ(stream.StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);

    // The failure stays in place for the second start, which must fail the same way and leave the
    // same state.
    stream.failures[c.hook] = GC_ERR_IO;
    stream.calls.clear();
    EXPECT_EQ(stream.StartAcquisition(0, 1), GC_ERR_IO);
    EXPECT_EQ(stream.calls, c.calls);
    EXPECT_EQ(StreamInfo(STREAM_INFO_IS_GRABBING), 0u);
    EXPECT_EQ(ReadRegister(0x128), 0u);  // IsGrabbing
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 1u);
    // Only handles[1] is still queued, so the failed start put nothing back in the input queue and
    // took nothing out of it.
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), 1u);
    // The stream counts as idle: a stop with nothing running is refused.
    EXPECT_EQ(stream.StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(stream.StartAcquisition(0, 1), GC_ERR_IO);

    // The retry with the hook mended starts, and the count it gives holds.
    stream.failures.clear();
    ASSERT_EQ(stream.StartAcquisition(0, 1), GC_ERR_SUCCESS);
    // A successful start resets the delivered count; the failed starts before it did not.
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 0u);
    stream.FinishFrames(1);
    size = sizeof data;
    ASSERT_EQ(event->GetData(&data, &size, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(data.BufferHandle, handles[1]);
    // With a count of 1, the single delivery is enough to run the automatic stop, which ends with
    // the unprepare hook.
    EXPECT_EQ(stream.calls.back(), "unprepare");  // the automatic stop after one buffer
    EXPECT_EQ(stream.StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Hooks, FailedStartTest,
                         ::testing::Values(FailedStartCase{"prepare", "prepare", {"prepare"}},
                                           // The set-up made for the start is undone.
                                           FailedStartCase{
                                               "start", "start", {"prepare", "start", "flushFilling", "unprepare"}}),
                         [](const ::testing::TestParamInfo<FailedStartCase>& info) { return info.param.name; });

TEST_F(StreamAcquisitionTest, StopReportsTheFirstFailingHook) {
    AnnounceAndQueue(1, 1);
    ASSERT_EQ(stream.StartAcquisition(0, GENTL_INFINITE), GC_ERR_SUCCESS);
    // Flags value 2 is refused with not implemented and leaves the acquisition running, so the
    // kill stop that follows still runs its hooks.
    EXPECT_EQ(stream.StopAcquisition(2), GC_ERR_NOT_IMPLEMENTED);
    stream.failures["unprepare"] = GC_ERR_ERROR;
    EXPECT_EQ(stream.StopAcquisition(ACQ_STOP_FLAGS_KILL), GC_ERR_ERROR);
    // The unprepare failure is reported, yet the stream no longer reports grabbing.
    EXPECT_EQ(StreamInfo(STREAM_INFO_IS_GRABBING), 0u);
}

TEST_F(StreamAcquisitionTest, AutomaticStopAfterTheRequestedCount) {
    const std::vector<BUFFER_HANDLE> handles = AnnounceAndQueue(4, 4);
    boost::shared_ptr<IEvent> event = Register();
    ASSERT_EQ(stream.StartAcquisition(0, 3), GC_ERR_SUCCESS);
    // Four frames for a count of three: only three are delivered, in announce order with their
    // user pointers.
    stream.FinishFrames(4);
    for (int i = 0; i < 3; ++i) {
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        ASSERT_EQ(event->GetData(&data, &size, 0), GC_ERR_SUCCESS);
        EXPECT_EQ(data.BufferHandle, handles[i]);
        EXPECT_EQ(data.pUserPointer, &privates[i]);
    }
    // Four registrations, the start hooks, then the automatic stop after the third buffer: stop,
    // flushFilling, unprepare.
    EXPECT_EQ(stream.calls, (std::vector<std::string>{"register", "register", "register", "register", "prepare",
                                                      "start", "stop", "flushFilling", "unprepare"}));
    // Grabbing is still reported after the automatic stop, so the consumer's own StopAcquisition
    // is still needed, and it reports the failure scripted for the stop hook.
    EXPECT_EQ(StreamInfo(STREAM_INFO_IS_GRABBING), 1u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 3u);
    stream.failures["stop"] = GC_ERR_ERROR;
    EXPECT_EQ(stream.StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_ERROR);
}

TEST_F(StreamAcquisitionTest, InfiniteCountNeverStops) {
    AnnounceAndQueue(2, 2);
    boost::shared_ptr<IEvent> event = Register();
    ASSERT_EQ(stream.StartAcquisition(0, GENTL_INFINITE), GC_ERR_SUCCESS);
    for (int i = 0; i < 5; ++i) {
        stream.FinishFrames(1);
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        ASSERT_EQ(event->GetData(&data, &size, 0), GC_ERR_SUCCESS);
        // Requeuing each delivered buffer lets two buffers carry five frames; with an infinite
        // count the stop hook must never run.
        ASSERT_EQ(stream.QueueBuffer(data.BufferHandle), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(std::count(stream.calls.begin(), stream.calls.end(), "stop"), 0);
}

TEST_F(StreamAcquisitionTest, ShortBufferAndSizeQueryTakeNothing) {
    const std::vector<BUFFER_HANDLE> handles = AnnounceAndQueue(2, 2);
    boost::shared_ptr<IEvent> event = Register();
    ASSERT_EQ(stream.StartAcquisition(0, 1), GC_ERR_SUCCESS);
    stream.FinishFrames(1);
    uint8_t record[16] = {};
    size_t size = 15;
    // The record is 16 bytes, so 15 is refused; with a null buffer the call only reports the size
    // it needs.
    EXPECT_EQ(event->GetData(record, &size, 0), GC_ERR_BUFFER_TOO_SMALL);
    size = 0;
    ASSERT_EQ(event->GetData(nullptr, &size, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 16u);
    // Neither failed read nor the size query took the buffer: it is still awaiting delivery, and
    // neither counter moved.
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 1u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 0u);
    EXPECT_EQ(EventInfo(*event, EVENT_NUM_FIRED), 0u);  // nothing was delivered yet
    size = sizeof record;
    ASSERT_EQ(event->GetData(record, &size, 0), GC_ERR_SUCCESS);
    BUFFER_HANDLE delivered = nullptr;
    // The record's first bytes hold the buffer handle; memcpy reads it out of the byte array
    // without alignment assumptions.
    std::memcpy(&delivered, record, sizeof delivered);
    EXPECT_EQ(delivered, handles[0]);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 1u);
    EXPECT_EQ(EventInfo(*event, EVENT_NUM_FIRED), 1u);
}

// A wake that finds no buffer to deliver waits on for the rest of the time-out.
TEST_F(StreamAcquisitionTest, WakeWithoutFrameWaitsOn) {
    AnnounceAndQueue(1, 1);
    boost::shared_ptr<IEvent> event = Register();
    ASSERT_EQ(stream.StartAcquisition(0, 1), GC_ERR_SUCCESS);
    stream.FinishFrames(0);
    size_t size = 16;
    uint8_t record[16];
    EXPECT_EQ(event->GetData(record, &size, 0), GC_ERR_TIMEOUT);
    stream.FinishFrames(1);
    EXPECT_EQ(event->GetData(record, &size, 0), GC_ERR_SUCCESS);
}

TEST_F(StreamAcquisitionTest, InformationCounts) {
    AnnounceAndQueue(3, 2);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_ANNOUNCED), 3u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), 2u);
    // 64 is TestStream's default payload, answered through GetPayloadSize.
    EXPECT_EQ(StreamInfo(STREAM_INFO_PAYLOAD_SIZE), 64u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_DEFINES_PAYLOADSIZE), 1u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_BUF_ANNOUNCE_MIN), 1u);
    char id[16] = {};
    INFO_DATATYPE type = 0;
    size_t size = sizeof id;
    ASSERT_EQ(stream.GetInfo(STREAM_INFO_ID, &type, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "Stream0");
    EXPECT_EQ(stream.GetID(), "Stream0");
    // Command 99 is unknown to the stream; the reply type must come back as unknown as well.
    EXPECT_EQ(stream.GetInfo(99, &type, id, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
}

TEST_F(StreamAcquisitionTest, Registers) {
    AnnounceAndQueue(3, 2);
    // Started with three announced and two queued buffers, which several of the expected register
    // values below depend on.
    ASSERT_EQ(stream.StartAcquisition(0, GENTL_INFINITE), GC_ERR_SUCCESS);
    const struct {
        uint64_t address;
        uint32_t value;
    } reads[] = {{0x104, 3}, {0x108, 0},  {0x10C, 1}, {0x110, 0}, {0x118, 2}, {0x11C, 0},   {0x120, 2},
                 {0x120, 2}, {0x124, 64}, {0x128, 1}, {0x130, 1}, {0x138, 1}, {0x13C, 100}, {0x140, 1}};
    for (const auto& r : reads) {
        EXPECT_EQ(ReadRegister(r.address), r.value) << std::hex << r.address;
    }
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_STARTED), 2u);
    // 0x13C is writable and reads back what was written; 0x104 is not, and a write there throws
    // access_error instead of returning an error code.
    WriteRegister(0x13C, 7);
    EXPECT_EQ(ReadRegister(0x13C), 7u);
    char id[8] = {};
    size_t size = sizeof id;
    // The register space starts with the stream ID string at address 0.
    ASSERT_EQ(stream.ReadPort(0x0, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "Stream0");
    const uint32_t value = 5;
    size = sizeof value;
    EXPECT_THROW(stream.WritePort(0x104, &value, &size), CRegisterMap::access_error);
}

TEST_F(StreamAcquisitionTest, EventRegistration) {
    EVENT_HANDLE handle = nullptr;
    // Unregistering before any registration is an invalid parameter; module events are not
    // supported either way.
    EXPECT_EQ(stream.UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(stream.RegisterEvent(EVENT_MODULE, &handle), GC_ERR_NOT_IMPLEMENTED);
    boost::shared_ptr<IEvent> event = Register();
    ASSERT_TRUE(event);
    // Only one new-buffer event per stream: a second registration is refused while the first
    // stands.
    EXPECT_EQ(stream.RegisterEvent(EVENT_NEW_BUFFER, &handle), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(stream.UnregisterEvent(EVENT_MODULE), GC_ERR_NOT_IMPLEMENTED);
    ASSERT_EQ(stream.UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    size_t size = 0;
    // After unregistering, the event object the test still holds answers every call with not
    // initialized.
    EXPECT_EQ(event->GetData(nullptr, &size, 0), GC_ERR_NOT_INITIALIZED);
    INFO_DATATYPE type = 0;
    EXPECT_EQ(event->GetInfo(EVENT_EVENT_TYPE, &type, nullptr, &size), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(event->Flush(), GC_ERR_NOT_INITIALIZED);
}

TEST_F(StreamAcquisitionTest, EventFlushAndInfo) {
    AnnounceAndQueue(2, 2);
    boost::shared_ptr<IEvent> event = Register();
    ASSERT_EQ(stream.StartAcquisition(0, GENTL_INFINITE), GC_ERR_SUCCESS);
    stream.FinishFrames(2);
    // Both frames are delivered into the event before the stop, and the stop leaves them in the
    // event's queue.
    ASSERT_EQ(stream.StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    INFO_DATATYPE type = 0;
    uint64_t value = 0;
    size_t size = sizeof value;
    ASSERT_EQ(event->GetInfo(EVENT_NUM_IN_QUEUE, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 2u);
    ASSERT_EQ(event->GetInfo(EVENT_SIZE_MAX, &type, &value, &size), GC_ERR_SUCCESS);
    // A full record is 16 bytes and its data part 8.
    EXPECT_EQ(value, 16u);
    ASSERT_EQ(event->GetInfo(EVENT_INFO_DATA_SIZE_MAX, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 8u);
    ASSERT_EQ(event->Flush(), GC_ERR_SUCCESS);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 0u);
    // Flushing the event gives both buffers back to the announced queue in index order, and none
    // awaits delivery any more.
    EXPECT_EQ(stream.Indexes(TestStream::kAnnounced), (std::vector<uint64_t>{0, 1}));
}

// Data info of a delivered record by its length.
struct DataInfoCase {
    const char* name;
    size_t dataSize;
    EVENT_DATA_INFO_CMD command;
    GC_ERROR expected;
};

class NewBufferDataInfoTest : public ::testing::TestWithParam<DataInfoCase> {};

TEST_P(NewBufferDataInfoTest, NeedsTheFieldItReads) {
    const DataInfoCase& c = GetParam();
    CEventNewBuffer event;
    // The record is built by hand, with handle 0x16 and the event's own address as its second
    // field, so the test needs no stream.
    const EVENT_NEW_BUFFER_DATA record{reinterpret_cast<BUFFER_HANDLE>(uintptr_t{0x16}), &event};
    INFO_DATATYPE type = 0;
    uint64_t out = 0;
    size_t size = sizeof out;
    ASSERT_EQ(event.GetDataInfo(&record, c.dataSize, c.command, &type, &out, &size), c.expected);
    if (c.expected == GC_ERR_SUCCESS) {
        // ID and NUMID read the handle from the first 8 bytes; VALUE reads the second field and
        // needs the full 16.
        EXPECT_EQ(out, c.command == EVENT_DATA_VALUE ? reinterpret_cast<uintptr_t>(&event) : 0x16u);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, NewBufferDataInfoTest,
                         ::testing::Values(DataInfoCase{"short", 4, EVENT_DATA_ID, GC_ERR_INVALID_PARAMETER},
                                           DataInfoCase{"id", 8, EVENT_DATA_ID, GC_ERR_SUCCESS},
                                           DataInfoCase{"numid", 8, EVENT_DATA_NUMID, GC_ERR_SUCCESS},
                                           DataInfoCase{"value_8", 8, EVENT_DATA_VALUE, GC_ERR_BUFFER_TOO_SMALL},
                                           DataInfoCase{"value_15", 15, EVENT_DATA_VALUE, GC_ERR_BUFFER_TOO_SMALL},
                                           DataInfoCase{"value_16", 16, EVENT_DATA_VALUE, GC_ERR_SUCCESS},
                                           DataInfoCase{"unknown", 16, 9, GC_ERR_NOT_IMPLEMENTED}),
                         [](const ::testing::TestParamInfo<DataInfoCase>& info) { return info.param.name; });

// Threads: a consumer waits in EventGetData while others act on the stream.

TEST_F(StreamAcquisitionTest, FrameFromTheEngineThreadWakesAnInfiniteWait) {
    const std::vector<BUFFER_HANDLE> handles = AnnounceAndQueue(1, 1);
    boost::shared_ptr<IEvent> event = Register();
    ASSERT_EQ(stream.StartAcquisition(0, GENTL_INFINITE), GC_ERR_SUCCESS);
    EVENT_NEW_BUFFER_DATA data{};
    std::atomic<GC_ERROR> result{GC_ERR_ERROR};
    // The waiter blocks with an infinite time-out; only the frame from the other thread can end
    // its wait.
    std::thread waiter([&] {
        size_t size = sizeof data;
        result = event->GetData(&data, &size, GENTL_INFINITE);
    });
    std::thread engine([&] { stream.FinishFrames(1); });
    engine.join();
    waiter.join();
    EXPECT_EQ(result, GC_ERR_SUCCESS);
    EXPECT_EQ(data.BufferHandle, handles[0]);
}

TEST_F(StreamAcquisitionTest, UnregisterWhileTheWaiterWantsTheStreamLock) {
    AnnounceAndQueue(1, 1);
    boost::shared_ptr<IEvent> event = Register();
    ASSERT_EQ(stream.StartAcquisition(0, GENTL_INFINITE), GC_ERR_SUCCESS);
    std::atomic<GC_ERROR> result{GC_ERR_SUCCESS};
    std::atomic<pid_t> waiterId{0};
    {
        // Hold the stream's lock: the waiter wakes up and waits for it while
        // this thread tears its event down, and leaves before the lock is free.
        boost::lock_guard<CModuleMutex> hold(stream.ModuleMutex());
        stream.FinishFrames(1);
        std::thread waiter([&] {
            waiterId = CurrentThreadId();
            uint8_t record[16];
            size_t size = sizeof record;
            result = event->GetData(record, &size, GENTL_INFINITE);
        });
        // Returns once the waiter sleeps somewhere other than its poll, here on the stream's lock,
        // so the unregister happens while the waiter is blocked there.
        WaitUntilSleepingOutsidePoll(waiterId);
        EXPECT_EQ(stream.UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
        waiter.join();
    }
    EXPECT_EQ(result, GC_ERR_ABORT);
    // The aborted waiter took nothing: the finished buffer still awaits delivery.
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 1u);
}

TEST_F(StreamAcquisitionTest, DeliverySleepsOnABusyStreamLockUntilItIsFree) {
    const std::vector<BUFFER_HANDLE> handles = AnnounceAndQueue(1, 1);
    boost::shared_ptr<IEvent> event = Register();
    ASSERT_EQ(stream.StartAcquisition(0, GENTL_INFINITE), GC_ERR_SUCCESS);
    std::atomic<pid_t> waiterId{0};
    std::atomic<GC_ERROR> result{GC_ERR_ERROR};
    EVENT_NEW_BUFFER_DATA data{};
    // Receives the number of the call the waiter was found sleeping in, checked below once the
    // lock is released.
    long sleepingIn = -1;
    std::thread waiter;
    {
        // Another thread holds the stream: the waiter wakes to the frame and
        // has to wait for the lock.
        boost::lock_guard<CModuleMutex> hold(stream.ModuleMutex());
        stream.FinishFrames(1);
        waiter = std::thread([&] {
            waiterId = CurrentThreadId();
            size_t size = sizeof data;
            result = event->GetData(&data, &size, GENTL_INFINITE);
        });
        sleepingIn = WaitUntilSleepingOutsidePoll(waiterId);
    }
    waiter.join();
    // Parked on the lock until its release, never a sleep-and-retry round.
    EXPECT_TRUE(IsFutexCall(sleepingIn)) << "sleeps in call " << sleepingIn;
    EXPECT_EQ(result, GC_ERR_SUCCESS);
    EXPECT_EQ(data.BufferHandle, handles[0]);
}

TEST(ModuleLockTest, RecursiveForItsOwnerExclusiveForOthers) {
    CModuleMutex mutex;
    const auto otherThreadGets = [&mutex] {
        bool got = false;
        std::thread other([&] {
            got = mutex.try_lock();
            if (got) {
                mutex.unlock();
            }
        });
        other.join();
        return got;
    };
    mutex.lock();
    // A second lock by the owner succeeds, and the owner must unlock twice before another thread
    // can take the mutex.
    ASSERT_TRUE(mutex.try_lock());
    EXPECT_FALSE(otherThreadGets());
    mutex.unlock();
    EXPECT_FALSE(otherThreadGets());
    mutex.unlock();
    EXPECT_TRUE(otherThreadGets());

    // Free, or already the caller's: a raised flag does not keep it from the caller.
    const std::atomic<bool> raised{true};
    // Both calls succeed for a raised flag: once because the mutex is free, once because the
    // caller already owns it; two unlocks follow.
    ASSERT_TRUE(mutex.LockUnless(raised));
    ASSERT_TRUE(mutex.LockUnless(raised));
    mutex.unlock();
    mutex.unlock();
    EXPECT_TRUE(otherThreadGets());
}

TEST(StreamTeardownTest, DestroyingAStreamEndsItsRegisteredEvent) {
    boost::shared_ptr<IEvent> event;
    {
        TestStream stream;
        // The stream is destroyed without Close, so only the destructor can detach the event.
        stream.closeOnDestruction = false;
        ASSERT_EQ(stream.Open(), GC_ERR_SUCCESS);
        EVENT_HANDLE handle = nullptr;
        ASSERT_EQ(stream.RegisterEvent(EVENT_NEW_BUFFER, &handle), GC_ERR_SUCCESS);
        event = CHandleRegistry::Instance().GetEvent(reinterpret_cast<uintptr_t>(handle));
        ASSERT_TRUE(event);
    }
    // The event no longer reaches the stream that is gone.
    size_t size = 0;
    EXPECT_EQ(event->GetData(nullptr, &size, 0), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(event->Flush(), GC_ERR_NOT_INITIALIZED);
    INFO_DATATYPE type = 0;
    EXPECT_EQ(event->GetInfo(EVENT_NUM_IN_QUEUE, &type, nullptr, &size), GC_ERR_NOT_INITIALIZED);
}

// A point where a thread stops, once armed, until the test lets it go on.
class Gate {
public:
    void Arm() { armed_ = true; }
    // Only the first pass after Arm stops, because exchange clears the flag; each gate serves a
    // single stop, as a second arrival would set reached_ a second time and std::promise throws on
    // that.
    void Pass() {
        if (armed_.exchange(false)) {
            reached_.set_value();
            opened_.wait();
        }
    }
    void AwaitArrival() {
        // The wait is bounded by kThreadWaitLimit, so a thread that never reaches the gate fails
        // the test instead of hanging it.
        ASSERT_EQ(arrived_.wait_for(kThreadWaitLimit), std::future_status::ready) << "no thread reached the gate";
    }
    void Open() { open_.set_value(); }

private:
    std::atomic<bool> armed_{false};
    std::promise<void> reached_;
    std::promise<void> open_;
    std::shared_future<void> arrived_ = reached_.get_future().share();
    std::shared_future<void> opened_ = open_.get_future().share();
};

// A stream with gates: in its Close (module lock held, in the hook that undoes
// the capture set-up) and in the two calls that the new-buffer event makes.
class GatedStream : public TestStream {
public:
    // Both gates are referenced, not copied, so they must outlive the stream; the fixture declares
    // them before it.
    GatedStream(Gate& close, Gate& call) : close_(close), call_(call) {
        closeOnDestruction = false;  // closed by the test's threads; it goes without a lock
    }
    GC_ERROR GetInfo(STREAM_INFO_CMD command, INFO_DATATYPE* type, void* value, size_t* size) override {
        call_.Pass();
        return TestStream::GetInfo(command, type, value, size);
    }
    GC_ERROR FlushQueue(ACQ_QUEUE_TYPE operation) override {
        call_.Pass();
        return TestStream::FlushQueue(operation);
    }

protected:
    // The close gate stops Close inside the unprepare hook, while Close holds the module lock.
    GC_ERROR UnprepareCapturing() override {
        close_.Pass();
        return TestStream::UnprepareCapturing();
    }

private:
    Gate& close_;
    Gate& call_;
};

struct EventCallCase {
    const char* name;
    // The event call under test; its result is compared before and after the stream is gone.
    GC_ERROR (*call)(IEvent& event);
};

class EventCallDuringCloseTest : public ::testing::TestWithParam<EventCallCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(stream->Open(), GC_ERR_SUCCESS);
        EVENT_HANDLE handle = nullptr;
        ASSERT_EQ(stream->RegisterEvent(EVENT_NEW_BUFFER, &handle), GC_ERR_SUCCESS);
        event = CHandleRegistry::Instance().GetEvent(reinterpret_cast<uintptr_t>(handle));
        ASSERT_TRUE(event);
    }
    std::future<GC_ERROR> CallInThread() {
        return std::async(std::launch::async, [this] {
            // The caller's thread id is stored so a test can wait until that thread sleeps.
            caller = CurrentThreadId();
            return GetParam().call(*event);
        });
    }

    Gate closeGate;
    Gate callGate;
    // Held by unique_ptr so a test can destroy the stream and then call the event once more.
    std::unique_ptr<GatedStream> stream = std::make_unique<GatedStream>(closeGate, callGate);
    boost::shared_ptr<IEvent> event;
    std::atomic<pid_t> caller{0};
};

// A call that has reached the stream keeps it: the close waits until the call
// has returned, and only then may the stream go.
TEST_P(EventCallDuringCloseTest, CloseWaitsForACallUnderWay) {
    callGate.Arm();
    std::future<GC_ERROR> result = CallInThread();
    // From here the call is stopped inside the stream, in GetInfo or FlushQueue, until the gate
    // opens.
    callGate.AwaitArrival();
    std::atomic<pid_t> closer{0};
    std::atomic<bool> closed{false};
    std::thread closing([&] {
        closer = CurrentThreadId();
        stream->Close();
        closed = true;
    });
    // The close either waits, or goes through under the call's feet.
    WaitUntilSleepingOutside(closer, {});
    EXPECT_FALSE(closed) << "the stream closed under a call of its event";
    callGate.Open();
    EXPECT_EQ(result.get(), GC_ERR_SUCCESS);
    closing.join();
    stream.reset();
    // Once the stream is destroyed, the same event call finds no stream and answers not
    // initialized.
    EXPECT_EQ(GetParam().call(*event), GC_ERR_NOT_INITIALIZED);
}

// A call that waits for the stream's lock while the close holds it gives up
// when the close lets go of the event (the close waits for it to leave).
TEST_P(EventCallDuringCloseTest, CallWaitingForTheClosingStreamGivesUp) {
    closeGate.Arm();
    // Close stops in the unprepare hook with the module lock held, before the call is started.
    std::thread closing([&] { stream->Close(); });
    closeGate.AwaitArrival();
    std::future<GC_ERROR> result = CallInThread();
    WaitUntilSleepingOutside(caller, {});  // it waits for the lock the close holds
    closeGate.Open();
    closing.join();
    stream.reset();
    // The call that waited for the closing stream's lock gives up instead of touching the stream
    // after the close.
    EXPECT_EQ(result.get(), GC_ERR_NOT_INITIALIZED);
}

INSTANTIATE_TEST_SUITE_P(Calls, EventCallDuringCloseTest,
                         ::testing::Values(EventCallCase{"info_num_in_queue",
                                                         [](IEvent& event) {
                                                             INFO_DATATYPE type = 0;
                                                             size_t count = 0;
                                                             size_t size = sizeof count;
                                                             // The queue count is read through the stream's
                                                             // GetInfo, where the call gate waits; the flush case
                                                             // goes through FlushQueue.
                                                             return event.GetInfo(EVENT_NUM_IN_QUEUE, &type, &count,
                                                                                  &size);
                                                         }},
                                           EventCallCase{"flush", [](IEvent& event) { return event.Flush(); }}),
                         [](const ::testing::TestParamInfo<EventCallCase>& info) { return info.param.name; });

TEST_F(StreamAcquisitionTest, CloseEndsAPendingWait) {
    AnnounceAndQueue(1, 1);
    boost::shared_ptr<IEvent> event = Register();
    std::atomic<GC_ERROR> result{GC_ERR_SUCCESS};
    std::thread waiter([&] {
        // A null buffer with an infinite time-out: a size query that still waits for a buffer, so
        // only the close can end it.
        size_t size = 0;
        result = event->GetData(nullptr, &size, GENTL_INFINITE);
    });
    // Close is called only after the event has a waiter, so the abort is seen by a wait already
    // under way.
    WaitForWaiter(dynamic_cast<CDefaultEvent&>(*event));
    stream.Close();
    waiter.join();
    EXPECT_EQ(result, GC_ERR_ABORT);
}

}  // namespace
