// One camera from TLOpen to GCCloseLib as a consumer streams it: the remote
// port's bootstrap registers, the data stream with its buffers and new-buffer
// events, and the device-lost module event of a device reset.
#include <cstring>
#include <string>
#include <thread>

#include "camera_e2e/E2eFixture.h"
#include "simcam/Streaming.h"

namespace e2e {
namespace {

class Acquisition : public StreamingCamera {
protected:
    // Reads the whole 64-byte field and cuts at its first zero byte, so "Trelk" followed by zeros
    // gives five characters and a full field gives at most 64.
    std::string ReadBootstrapText(uint64_t address) {
        char text[64] = {};
        size_t size = sizeof text;
        EXPECT_EQ(g.GCReadPort(port, address, text, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(size, sizeof text);
        return std::string(text, strnlen(text, sizeof text));
    }
};

TEST_F(Acquisition, RemotePortServesTheCamerasBootstrapRegisters) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    EXPECT_EQ(ValueOf(port) & 0xF, 1u);  // a stand-alone port handle
    // The three texts are the parts the camera ID is made of: manufacturer, model and the serial
    // number SIM00001 given in SetUp.
    EXPECT_EQ(ReadBootstrapText(0x4), "Trelk");
    EXPECT_EQ(ReadBootstrapText(0x44), "Brixmo");
    EXPECT_EQ(ReadBootstrapText(0x144), "SIM00001");
    uint32_t count = 0;
    ASSERT_EQ(g.DevGetNumDataStreams(device, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    char id[64] = {};
    size_t size = sizeof id;
    ASSERT_EQ(g.DevGetDataStreamID(device, 0, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "Stream0");
    // Port info is asked of the device handle itself, not of the remote port, and names the
    // device's own port.
    EXPECT_EQ(StringOf([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return g.GCGetPortInfo(device, PORT_INFO_PORTNAME, t, b, s);
              }),
              "DevicePort");
    // A closed device has no port to give.
    ASSERT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
    // Only that the call fails is checked, not which error it returns.
    EXPECT_NE(g.DevGetPort(device, &port), GC_ERR_SUCCESS);
}

TEST_F(Acquisition, FramesArriveInQueuedBuffersInOrder) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    ASSERT_NO_FATAL_FAILURE(OpenStreamWithBuffers(3));
    ASSERT_GT(payload, 0u);
    size_t size = 0;
    ASSERT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());

    uint64_t lastFrame = 0;
    // Six frames through three buffers, each requeued after use, must land in buffers[i % 3], that
    // is 0, 1, 2, 0, 1, 2, so the queue is served first in, first out.
    for (int i = 0; i < 6; ++i) {
        EVENT_NEW_BUFFER_DATA data{};
        size = sizeof data;
        ASSERT_EQ(g.EventGetData(newBuffer, &data, &size, kWaitMs), GC_ERR_SUCCESS) << i;
        EXPECT_EQ(data.BufferHandle, buffers[i % buffers.size()]) << i;
        EXPECT_FALSE(BufferInfo<bool8_t>(stream, data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE));
        EXPECT_EQ(BufferInfo<size_t>(stream, data.BufferHandle, BUFFER_INFO_SIZE_FILLED), payload);
        const auto frame = BufferInfo<uint64_t>(stream, data.BufferHandle, BUFFER_INFO_FRAMEID);
        // Frame IDs must rise strictly; they are not required to step by one.
        EXPECT_GT(frame, lastFrame);
        lastFrame = frame;
        ASSERT_EQ(g.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
    }
    ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
    ASSERT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    CloseAll(stream, buffers);
}

TEST_F(Acquisition, ClosingTheDeviceClosesItsOpenStream) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    void* stream = nullptr;
    ASSERT_EQ(g.DevOpenDataStream(device, "Stream0", &stream), GC_ERR_SUCCESS);
    void* buffer = nullptr;
    // The 1 MiB buffer is announced but never revoked, so the close must take the stream down with
    // a buffer still announced.
    ASSERT_EQ(g.DSAllocAndAnnounceBuffer(stream, 1 << 20, nullptr, &buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
    // An invalid stream handle shows DevClose already closed the stream, and the descriptor count
    // shows the capture node was closed as well.
    EXPECT_EQ(g.DSClose(stream), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
}

TEST_F(Acquisition, ClosingTheDeviceWhileCapturingTearsEverythingDown) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    ASSERT_NO_FATAL_FAILURE(OpenStreamWithBuffers(2));
    ASSERT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
    // Waiting for one frame makes the close happen while capture is running, not before it has
    // begun.
    ASSERT_NE(Next(), nullptr);  // a frame came

    ASSERT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
    EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
    // The interface can open the camera again at once.
    ASSERT_EQ(g.IFOpenDevice(iface, kCameraId, DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);
}

TEST_F(Acquisition, ClosingTheDeviceRemovesItsModuleEvent) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    void* event = nullptr;
    ASSERT_EQ(g.GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    ASSERT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
    uint8_t data[16] = {};
    size_t size = sizeof data;
    // A zero timeout makes the read return at once; both calls see an invalid handle because the
    // event went with the device.
    EXPECT_EQ(g.EventGetData(event, data, &size, 0), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(g.EventKill(event), GC_ERR_INVALID_HANDLE);
}

// The driver refuses the capture format: the start fails, and the stream stays
// idle, so that the consumer can mend the cause and start again.
TEST_F(Acquisition, RefusedCaptureSetUpLeavesTheStreamIdle) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    // false announces the buffers without queueing them; they are queued only once the refusal is
    // lifted.
    ASSERT_NO_FATAL_FAILURE(OpenStreamWithBuffers(2, false));
    auto grabbing = [&] {
        // Starts at 1 so a query that writes nothing reads as grabbing and fails the check.
        bool8_t value = 1;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size_t size = sizeof value;
        EXPECT_EQ(g.DSGetInfo(stream, STREAM_INFO_IS_GRABBING, &type, &value, &size), GC_ERR_SUCCESS);
        return value != 0;
    };

    simcam::StreamFaults refuse;
    refuse.refuseFormat = true;
    simcam::StreamingOf(*camera).SetFaults(refuse);
    // A second try meets the same refusal, not an acquisition left running.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Both attempts must return kOwnRecord; a start left half-running by the first attempt
        // would give the second a different result.
        EXPECT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), kOwnRecord) << attempt;
        EXPECT_FALSE(grabbing()) << attempt;
    }
    // Stopping a stream whose starts all failed returns resource in use, another sign that no
    // acquisition was left running.
    EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE);

    // A default StreamFaults clears the refusal before the buffers are queued and the start is
    // tried again.
    simcam::StreamingOf(*camera).SetFaults(simcam::StreamFaults{});
    for (void* buffer : buffers) {
        ASSERT_EQ(g.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_TRUE(grabbing());
    ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
    EVENT_NEW_BUFFER_DATA data{};
    size_t size = sizeof data;
    EXPECT_EQ(g.EventGetData(newBuffer, &data, &size, kWaitMs), GC_ERR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
    ASSERT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    CloseAll(stream, buffers);
}

// Device reset through the remote port's DeviceReset register.
constexpr uint64_t kDeviceResetAddress = 0xFFFFFFF0;
constexpr uint64_t kEventNotificationAddress = 0x9A4;  // device module: DeviceLost notification

// eventsAfterTwoResets is the number of device-lost events two resets must yield: 0 for Off, 2 for
// On and 1 for Once, as the instantiation lists.
struct ResetCase {
    const char* name;
    uint32_t notification;  // 0 Off, 1 On, 2 Once
    int eventsAfterTwoResets;
};

class DeviceLost : public Acquisition, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(DeviceLost, ResetQueuesTheModuleEventAsTheNotificationAllows) {
    const ResetCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    void* event = nullptr;
    ASSERT_EQ(g.GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    void* second = nullptr;
    // A second module-event registration on the same device is refused while the first stands, and
    // the device does not offer new-buffer events at all.
    EXPECT_EQ(g.GCRegisterEvent(device, EVENT_MODULE, &second), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(g.GCRegisterEvent(device, EVENT_NEW_BUFFER, &second), GC_ERR_NOT_IMPLEMENTED);
    size_t size = sizeof c.notification;
    ASSERT_EQ(g.GCWritePort(device, kEventNotificationAddress, &c.notification, &size), GC_ERR_SUCCESS);

    // The reset count is taken relative to its value here, so resets done before this test do not
    // matter.
    const int resetsBefore = camera->mcm.ResetCount();
    for (int i = 0; i < 2; ++i) {
        const uint32_t one = 1;
        size = sizeof one;
        ASSERT_EQ(g.GCWritePort(port, kDeviceResetAddress, &one, &size), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(camera->mcm.ResetCount(), resetsBefore + 2);

    // EVENT_NUM_FIRED counts each raised event once: neither the size query nor
    // the read of an event counts it again.
    auto fired = [&] {
        uint64_t count = 0;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size_t length = sizeof count;
        EXPECT_EQ(g.EventGetInfo(event, EVENT_NUM_FIRED, &type, &count, &length), GC_ERR_SUCCESS);
        EXPECT_EQ(type, INFO_DATATYPE_UINT64);
        return count;
    };
    EXPECT_EQ(fired(), static_cast<uint64_t>(c.eventsAfterTwoResets));
    int events = 0;
    // Each round asks with a null buffer only for the size of the next event, 12 bytes, then reads
    // it with a zero timeout; the first size query that fails within 50 ms ends the loop, so only
    // queued events are counted.
    for (;;) {
        size = 0;
        if (g.EventGetData(event, nullptr, &size, 50) != GC_ERR_SUCCESS) {
            break;
        }
        EXPECT_EQ(size, 12u);
        uint8_t data[16] = {};
        size = sizeof data;
        ASSERT_EQ(g.EventGetData(event, data, &size, 0), GC_ERR_SUCCESS);
        ++events;
        uint32_t fields[3];
        // The bytes are copied into 32-bit fields rather than read through a cast, as the byte
        // array has no alignment for uint32_t.
        std::memcpy(fields, data, sizeof fields);
        EXPECT_EQ(fields[0], 0x84F29E31u);  // module event magic
        EXPECT_EQ(fields[1], 0x1234u);      // device lost
        EXPECT_EQ(fields[2], 1u);
    }
    EXPECT_EQ(events, c.eventsAfterTwoResets);
    EXPECT_EQ(fired(), static_cast<uint64_t>(c.eventsAfterTwoResets));
    EXPECT_EQ(g.GCUnregisterEvent(device, EVENT_MODULE), GC_ERR_SUCCESS);
    // After the first unregister there is nothing left to remove, so the second fails with invalid
    // parameter.
    EXPECT_EQ(g.GCUnregisterEvent(device, EVENT_MODULE), GC_ERR_INVALID_PARAMETER);
}

// Once (2) must stay set after a reset that raises no event because none is registered: the
// register still reads 2, and a later reset with the event registered still delivers one.
TEST_F(Acquisition, ResetWithoutModuleEventKeepsTheOnceNotification) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    const uint32_t once = 2;
    size_t size = sizeof once;
    ASSERT_EQ(g.GCWritePort(device, kEventNotificationAddress, &once, &size), GC_ERR_SUCCESS);
    const uint32_t one = 1;
    size = sizeof one;
    ASSERT_EQ(g.GCWritePort(port, kDeviceResetAddress, &one, &size), GC_ERR_SUCCESS);
    // Starting at 99 keeps a read that wrote nothing from passing as 2.
    uint32_t notification = 99;
    size = sizeof notification;
    ASSERT_EQ(g.GCReadPort(device, kEventNotificationAddress, &notification, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(notification, once);

    void* event = nullptr;
    ASSERT_EQ(g.GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    size = sizeof one;
    ASSERT_EQ(g.GCWritePort(port, kDeviceResetAddress, &one, &size), GC_ERR_SUCCESS);
    uint8_t data[16] = {};
    size = sizeof data;
    EXPECT_EQ(g.EventGetData(event, data, &size, kWaitMs), GC_ERR_SUCCESS);
}

// Resets raise the device-lost event in the writing thread while the consumer
// registers and unregisters the module event in its own.
TEST_F(Acquisition, ResetsRaceTheModuleEventsRegistration) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    const uint32_t on = 1;
    size_t size = sizeof on;
    ASSERT_EQ(g.GCWritePort(device, kEventNotificationAddress, &on, &size), GC_ERR_SUCCESS);
    // Only the reset count is checked after the join: resets and registrations interleave freely,
    // so how many events reached a registered handle is not fixed.
    constexpr int kRounds = 20;
    const int resetsBefore = camera->mcm.ResetCount();
    std::thread resetter([&] {
        for (int i = 0; i < kRounds; ++i) {
            size_t length = sizeof on;
            EXPECT_EQ(g.GCWritePort(port, kDeviceResetAddress, &on, &length), GC_ERR_SUCCESS);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        void* event = nullptr;
        EXPECT_EQ(g.GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
        EXPECT_EQ(g.GCUnregisterEvent(device, EVENT_MODULE), GC_ERR_SUCCESS);
    }
    resetter.join();
    EXPECT_EQ(camera->mcm.ResetCount(), resetsBefore + kRounds);
}

// Each case's name becomes the suffix of its test name, so the three cases run as Off, On and
// Once.
INSTANTIATE_TEST_SUITE_P(Notifications, DeviceLost,
                         ::testing::Values(ResetCase{"Off", 0, 0}, ResetCase{"On", 1, 2}, ResetCase{"Once", 2, 1}),
                         [](const ::testing::TestParamInfo<ResetCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
