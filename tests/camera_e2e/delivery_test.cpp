// What a consumer reads about each delivered frame through the exported
// functions, whatever the driver does: complete, short and empty frames, the
// error flag, gaps, repeated and backwards sequence numbers, the camera's
// removal while streaming; and buffer handles that only their own stream takes.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "camera_e2e/E2eFixture.h"
#include "simcam/Streaming.h"

namespace e2e {
namespace {

constexpr uint64_t kNoFrameId = ~uint64_t{0};
constexpr const char* kDeviceLostText = "Device lost (V4lXApi call failed with error code 0x13)";
constexpr uint64_t kEventNotificationAddress = 0x9A4;  // device module: DeviceLost notification

class Delivery : public StreamingCamera {
protected:
    // Streams the open camera with frames only on request: `count` buffers of
    // the payload size plus `slack` bytes, announced, queued and started, with
    // the new-buffer event registered.
    void StartStreaming(size_t count, size_t slack) {
        source = &simcam::StreamingOf(*camera);
        simcam::StreamConfig manual;
        manual.framesPerSecond = 0;
        source->SetConfig(manual);
        ASSERT_NO_FATAL_FAILURE(OpenStreamWithBuffers(count, true, slack));
        ASSERT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
    }
    uint64_t Underrun() {
        uint64_t value = 0;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size_t size = sizeof value;
        EXPECT_EQ(g.DSGetInfo(stream, STREAM_INFO_NUM_UNDERRUN, &type, &value, &size), GC_ERR_SUCCESS);
        return value;
    }

    simcam::StreamingNode* source = nullptr;
};

// One frame of the driver and what the consumer then reads about its buffer.
struct FrameCase {
    const char* name;
    simcam::FrameSpec frame;  // sequence, error flag, bytes used (-1: all, -2: half the image)
    bool incomplete;
    int64_t filled;  // bytes the buffer reports filled; -1: the payload size
    uint64_t frameId;
    uint64_t underrun;  // lost frames so far
};

// The frames come one after another in one acquisition, through one buffer that
// is larger than the payload and queued again after each frame.
TEST_F(Delivery, EachBufferTellsWhatTheDriverDelivered) {
    const FrameCase cases[] = {
        {"complete", {10, false, -1}, false, -1, 1, 0},
        {"short", {11, false, -2}, true, -2, 2, 0},
        {"empty", {12, false, 0}, true, 0, 3, 0},
        {"error flag", {13, true, -1}, true, -1, kNoFrameId, 0},
        {"gap of two", {16, false, -1}, false, -1, 7, 2},
        {"repeated sequence", {16, false, -1}, false, -1, 8, 2},
        {"backwards sequence", {14, false, -1}, false, -1, 9, 2},
        {"after the backwards step", {15, false, -1}, false, -1, 10, 2},
    };
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    ASSERT_NO_FATAL_FAILURE(StartStreaming(1, 4096));
    const auto bytes = [this](int64_t value) {
        return value == -1 ? payload : value == -2 ? payload / 2 : static_cast<size_t>(value);
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        simcam::FrameSpec frame = c.frame;
        frame.bytesUsed = frame.bytesUsed == -1 ? -1 : static_cast<int64_t>(bytes(frame.bytesUsed));
        ASSERT_TRUE(source->EmitFrame(frame));
        void* buffer = Next();
        ASSERT_EQ(buffer, buffers[0]);
        EXPECT_EQ(BufferInfo<bool8_t>(stream, buffer, BUFFER_INFO_IS_INCOMPLETE), c.incomplete);
        EXPECT_EQ(BufferInfo<size_t>(stream, buffer, BUFFER_INFO_SIZE_FILLED), bytes(c.filled));
        EXPECT_EQ(BufferInfo<size_t>(stream, buffer, BUFFER_INFO_DATA_SIZE), bytes(c.filled));
        EXPECT_EQ(BufferInfo<uint64_t>(stream, buffer, BUFFER_INFO_FRAMEID), c.frameId);
        EXPECT_EQ(Underrun(), c.underrun);
        ASSERT_EQ(g.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    CloseAll(stream, buffers);
}

// Two cameras of the model, each streamed: a handle of the one stream names
// nothing on the other, and neither does a revoked buffer's handle once a new
// buffer took its place.
TEST_F(Delivery, BufferHandlesAreValidOnlyWithTheirOwnStream) {
    AddSecondCamera();
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    void* otherDevice = nullptr;
    ASSERT_EQ(g.IFOpenDevice(iface, kSecondCameraId, DEVICE_ACCESS_CONTROL, &otherDevice), GC_ERR_SUCCESS);
    void* other = nullptr;
    size_t otherPayload = 0;
    ASSERT_NO_FATAL_FAILURE(OpenStream(otherDevice, &other, &otherPayload));
    ASSERT_NO_FATAL_FAILURE(StartStreaming(2, 0));
    std::vector<void*> otherBuffers(2);
    ASSERT_NO_FATAL_FAILURE(AnnounceBuffers(other, otherPayload, otherBuffers, false));
    ASSERT_EQ(g.DSQueueBuffer(other, otherBuffers[0]), GC_ERR_SUCCESS);

    // A revoked buffer of this stream whose slot a new buffer took.
    void* revoked = buffers[1];
    ASSERT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    ASSERT_EQ(g.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    ASSERT_EQ(g.DSRevokeBuffer(stream, revoked, nullptr, nullptr), GC_ERR_SUCCESS);
    ASSERT_EQ(g.DSAllocAndAnnounceBuffer(stream, payload, nullptr, &buffers[1]), GC_ERR_SUCCESS);
    EXPECT_NE(buffers[1], revoked);
    for (void* mine : buffers) {
        for (void* theirs : otherBuffers) {
            EXPECT_NE(mine, theirs);
        }
    }

    struct Foreign {
        const char* name;
        void* on;
        void* handle;
    };
    for (const Foreign f : {Foreign{"other stream's buffer", other, buffers[0]},
                            Foreign{"other stream's queued buffer", stream, otherBuffers[0]},
                            Foreign{"revoked buffer", stream, revoked}}) {
        SCOPED_TRACE(f.name);
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        uint64_t value = 0;
        size_t size = sizeof value;
        uint32_t parts = 0;
        size_t chunks = 0;
        EXPECT_EQ(g.DSGetBufferInfo(f.on, f.handle, BUFFER_INFO_SIZE, &type, &value, &size), GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(g.DSGetBufferChunkData(f.on, f.handle, nullptr, &chunks), GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(g.DSGetNumBufferParts(f.on, f.handle, &parts), GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(g.DSGetBufferPartInfo(f.on, f.handle, 0, BUFFER_PART_INFO_BASE, &type, &value, &size),
                  GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(g.DSQueueBuffer(f.on, f.handle), GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(g.DSRevokeBuffer(f.on, f.handle, nullptr, nullptr), GC_ERR_INVALID_HANDLE);
    }
    // Nothing of the other stream changed: its two buffers, one of them queued.
    EXPECT_EQ(BufferInfo<bool8_t>(other, otherBuffers[0], BUFFER_INFO_IS_QUEUED), true);
    EXPECT_EQ(BufferInfo<bool8_t>(other, otherBuffers[1], BUFFER_INFO_IS_QUEUED), false);
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t announced = 0;
    size_t size = sizeof announced;
    ASSERT_EQ(g.DSGetInfo(other, STREAM_INFO_NUM_ANNOUNCED, &type, &announced, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(announced, 2u);
    EXPECT_EQ(g.DSClose(other), GC_ERR_SUCCESS);
    EXPECT_EQ(g.DevClose(otherDevice), GC_ERR_SUCCESS);
    CloseAll(stream, buffers);
}

// The camera unplugged while a consumer waits for a frame: the wait ends with
// the device-lost error, the device-lost event fires, streaming calls answer
// the same error, and everything still closes.
TEST_F(Delivery, RemovalWhileStreamingEndsTheWaitAndRaisesDeviceLost) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    void* moduleEvent = nullptr;
    ASSERT_EQ(g.GCRegisterEvent(device, EVENT_MODULE, &moduleEvent), GC_ERR_SUCCESS);
    const uint32_t on = 1;
    size_t size = sizeof on;
    ASSERT_EQ(g.GCWritePort(device, kEventNotificationAddress, &on, &size), GC_ERR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(StartStreaming(2, 0));
    ASSERT_TRUE(source->EmitFrame());
    void* delivered = Next();
    ASSERT_EQ(delivered, buffers[0]);

    std::atomic<GC_ERROR> waited{GC_ERR_SUCCESS};
    LastError waiterError{};
    std::thread waiter([&] {
        EVENT_NEW_BUFFER_DATA data{};
        size_t length = sizeof data;
        waited = g.EventGetData(newBuffer, &data, &length, kWaitMs);
        waiterError = ReadLastError(g);
    });
    simcam::RemoveNode(kCameraPath);
    waiter.join();
    EXPECT_EQ(waited.load(), kOwnRecord);
    EXPECT_EQ(waiterError.code, GC_ERR_ERROR);
    EXPECT_EQ(waiterError.text, kDeviceLostText);

    uint32_t item[3] = {};
    size = sizeof item;
    ASSERT_EQ(g.EventGetData(moduleEvent, item, &size, kWaitMs), GC_ERR_SUCCESS);
    EXPECT_EQ(item[0], 0x84F29E31u);
    EXPECT_EQ(item[1], 0x1234u);
    EXPECT_EQ(item[2], 1u);

    EVENT_NEW_BUFFER_DATA data{};
    size = sizeof data;
    EXPECT_EQ(g.EventGetData(newBuffer, &data, &size, kWaitMs), kOwnRecord);
    EXPECT_EQ(g.DSQueueBuffer(stream, delivered), kOwnRecord);
    EXPECT_EQ(ReadLastError(g).text, kDeviceLostText);
    EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(g.EventGetData(newBuffer, &data, &size, kWaitMs), kOwnRecord);
    EXPECT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), kOwnRecord);
    EXPECT_EQ(ReadLastError(g).text, kDeviceLostText);
    // The failed start left the stream idle: there is nothing to stop.
    EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(g.GCUnregisterEvent(device, EVENT_MODULE), GC_ERR_SUCCESS);
    CloseAll(stream, buffers);
}

}  // namespace
}  // namespace e2e
