// A camera that goes away, or is reset, whatever its stream is doing: the
// consumer hears of it once through the device-lost event, with no call of its
// own needed, a thread waiting for a buffer wakes to the device-lost error, and
// the streaming calls answer that error until the camera is opened again;
// everything still closes cleanly.
#include <sys/syscall.h>

#include <atomic>
#include <thread>

#include "camera_e2e/E2eFixture.h"
#include "simcam/Streaming.h"
#include "support/BlockedThread.h"

namespace e2e {
namespace {

constexpr const char* kDeviceLostText = "Device lost (V4lXApi call failed with error code 0x13)";
constexpr uint64_t kEventNotificationAddress = 0x9A4;  // device module: DeviceLost notification
constexpr uint64_t kDeviceResetAddress = 0xFFFFFFF0;
constexpr uint32_t kDeviceLostEventId = 0x1234;

// What the stream does when the camera goes.
enum class Phase {
    kDeviceOnly,  // the device is open, no stream
    kIdle,        // the stream was started and stopped
    kStopping,    // a stop is inside its request to switch streaming off
    kStreaming,   // acquisition runs, a thread waits for a buffer
};

enum class Cause { kRemoval, kReset };

struct LossCase {
    const char* name;
    Phase phase;
    Cause cause;
};

class DeviceLoss : public StreamingCamera, public ::testing::WithParamInterface<LossCase> {
protected:
    ~DeviceLoss() override {
        if (waiter.joinable()) {
            waiter.join();
        }
    }

    // The module event registered, with the device-lost notification On.
    void WatchDeviceLost() {
        ASSERT_EQ(g.GCRegisterEvent(device, EVENT_MODULE, &moduleEvent), GC_ERR_SUCCESS);
        const uint32_t on = 1;
        size_t size = sizeof on;
        ASSERT_EQ(g.GCWritePort(device, kEventNotificationAddress, &on, &size), GC_ERR_SUCCESS);
    }

    // Stream0 with two buffers, the first queued, and frames only on request.
    void OpenStreamWithSpare() {
        simcam::StreamConfig manual;
        manual.framesPerSecond = 0;
        simcam::StreamingOf(*camera).SetConfig(manual);
        ASSERT_NO_FATAL_FAILURE(OpenStreamWithBuffers(2, false));
        ASSERT_EQ(g.DSQueueBuffer(stream, buffers[0]), GC_ERR_SUCCESS);
    }

    // A thread waiting on the new-buffer event, once it waits.
    void StartWaiter() {
        std::atomic<pid_t> tid{0};
        waiter = std::thread([this, &tid] {
            tid = CurrentThreadId();
            EVENT_NEW_BUFFER_DATA data{};
            size_t size = sizeof data;
            waited = g.EventGetData(newBuffer, &data, &size, kWaitMs);
            waiterError = ReadLastError(g);
        });
        while (tid == 0) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(WaitUntilSleepingInPoll(tid));
    }

    void ExpectWaiterWokeToTheLoss() {
        waiter.join();
        EXPECT_EQ(waited.load(), kOwnRecord);
        EXPECT_EQ(waiterError.text, kDeviceLostText);
    }

    void Lose(Cause cause) {
        if (cause == Cause::kRemoval) {
            simcam::RemoveNode(kCameraPath);
            return;
        }
        const uint32_t one = 1;
        size_t size = sizeof one;
        ASSERT_EQ(g.GCWritePort(port, kDeviceResetAddress, &one, &size), GC_ERR_SUCCESS);
    }

    // A stop that the node holds inside its request to switch streaming off,
    // while the camera is removed; the stop then answers success.
    void RemoveWhileStopping() {
        std::atomic<pid_t> tid{0};
        std::atomic<GC_ERROR> stopped{GC_ERR_ERROR};
        auto held = camera->Locked();
        std::thread stopper([&] {
            tid = CurrentThreadId();
            stopped = g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
        });
        const long blocked = WaitUntilSleepingOutside(tid, {});
        camera->faults.vanished = true;
        held.unlock();
        simcam::RemoveNode(kCameraPath);
        stopper.join();
        EXPECT_TRUE(IsFutexCall(blocked)) << "the stop waits for the node, not in call " << blocked;
        EXPECT_EQ(stopped.load(), GC_ERR_SUCCESS);
    }

    void ExpectDeviceLost(GC_ERROR status, const char* call) {
        EXPECT_EQ(status, kOwnRecord) << call;
        EXPECT_EQ(ReadLastError(g).text, kDeviceLostText) << call;
    }

    // The device-lost event comes.
    void ExpectDeviceLostEvent() {
        uint32_t item[3] = {};
        size_t size = sizeof item;
        ASSERT_EQ(g.EventGetData(moduleEvent, item, &size, kWaitMs), GC_ERR_SUCCESS);
        EXPECT_EQ(item[1], kDeviceLostEventId);
    }

    // Since it came, no other was raised.
    void ExpectNoFurtherDeviceLostEvent() {
        uint64_t fired = 0;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size_t size = sizeof fired;
        ASSERT_EQ(g.EventGetInfo(moduleEvent, EVENT_NUM_FIRED, &type, &fired, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(fired, 1u);
        uint32_t item[3] = {};
        size = sizeof item;
        EXPECT_EQ(g.EventGetData(moduleEvent, item, &size, 0), GC_ERR_TIMEOUT);
    }

    void* moduleEvent = nullptr;
    std::thread waiter;
    std::atomic<GC_ERROR> waited{GC_ERR_SUCCESS};
    LastError waiterError{};
};

TEST_P(DeviceLoss, EveryCallAnswersTheLossAndOneEventTellsIt) {
    const LossCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    ASSERT_NO_FATAL_FAILURE(WatchDeviceLost());

    if (c.phase != Phase::kDeviceOnly) {
        ASSERT_NO_FATAL_FAILURE(OpenStreamWithSpare());
        ASSERT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        if (c.phase == Phase::kIdle) {
            ASSERT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        } else {
            ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
        }
        ASSERT_NO_FATAL_FAILURE(StartWaiter());
        if (c.phase == Phase::kStopping) {
            ASSERT_NO_FATAL_FAILURE(RemoveWhileStopping());
        } else {
            ASSERT_NO_FATAL_FAILURE(Lose(c.cause));
        }
        ExpectWaiterWokeToTheLoss();
        ASSERT_NO_FATAL_FAILURE(ExpectDeviceLostEvent());
        if (c.phase == Phase::kStreaming) {
            EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        }
        ExpectDeviceLost(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), "start");
        // A reset camera's driver too was told to stop and let go of its buffers.
        const simcam::StreamStats driver = simcam::StreamingOf(*camera).GetStats();
        EXPECT_FALSE(driver.streaming);
        EXPECT_EQ(driver.buffers, 0u);
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        ExpectDeviceLost(g.EventGetData(newBuffer, &data, &size, kWaitMs), "wait");
        ExpectDeviceLost(g.DSQueueBuffer(stream, buffers[1]), "queue");
        // The failed start left the stream idle.
        EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE);
        EXPECT_EQ(g.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        EXPECT_EQ(g.GCUnregisterEvent(stream, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
        for (void* buffer : buffers) {
            EXPECT_EQ(g.DSRevokeBuffer(stream, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
        }
        EXPECT_EQ(g.DSClose(stream), GC_ERR_SUCCESS);
    } else {
        ASSERT_NO_FATAL_FAILURE(Lose(c.cause));
        ASSERT_NO_FATAL_FAILURE(ExpectDeviceLostEvent());
    }

    void* again = nullptr;
    ExpectDeviceLost(g.DevOpenDataStream(device, "Stream0", &again), "open stream");
    const uint32_t one = 1;
    size_t size = sizeof one;
    EXPECT_NE(g.GCWritePort(port, kAcquisitionStartAddress, &one, &size), GC_ERR_SUCCESS);
    ExpectNoFurtherDeviceLostEvent();
    EXPECT_EQ(g.GCUnregisterEvent(device, EVENT_MODULE), GC_ERR_SUCCESS);
    EXPECT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
    EXPECT_EQ(g.IFClose(iface), GC_ERR_SUCCESS);
    EXPECT_EQ(g.TLClose(system), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Phases, DeviceLoss,
                         ::testing::Values(LossCase{"RemovedWithOnlyTheDeviceOpen", Phase::kDeviceOnly,
                                                    Cause::kRemoval},
                                           LossCase{"RemovedWhileIdle", Phase::kIdle, Cause::kRemoval},
                                           LossCase{"RemovedWhileStopping", Phase::kStopping, Cause::kRemoval},
                                           LossCase{"RemovedWhileStreaming", Phase::kStreaming, Cause::kRemoval},
                                           LossCase{"ResetWithOnlyTheDeviceOpen", Phase::kDeviceOnly, Cause::kReset},
                                           LossCase{"ResetWhileIdle", Phase::kIdle, Cause::kReset},
                                           LossCase{"ResetWhileStreaming", Phase::kStreaming, Cause::kReset}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
