// A consumer's acquisition when the capture node refuses one of its requests:
// what DSStartAcquisition and DSStopAcquisition answer, the last error they
// leave, and that the stream starts and delivers again once the node complies.
#include <linux/videodev2.h>

#include <cerrno>
#include <string>

#include "camera_e2e/E2eFixture.h"
#include "simcam/Streaming.h"

namespace e2e {
namespace {

struct Refusal {
    const char* name;
    unsigned long request;
    int error;
    int count;              // times the request fails in a row
    GC_ERROR start;         // what DSStartAcquisition answers
    GC_ERROR stop;          // what DSStopAcquisition answers after it
    const char* lastError;  // the last error the failing call leaves
};

#define PREPARE_FAILED(code) "Failed to prepare capturing (V4lXApi call failed with error code 0x" code ")"
const char* const kStartFailed = "Failed to start capturing (V4lXApi call failed with error code 0x1)";

const Refusal kRefusals[] = {
    {"format unreadable", VIDIOC_G_FMT, EIO, 1, kOwnRecord, GC_ERR_RESOURCE_IN_USE, PREPARE_FAILED("1")},
    {"format busy twice", VIDIOC_S_FMT, EBUSY, 2, kOwnRecord, GC_ERR_RESOURCE_IN_USE, PREPARE_FAILED("1")},
    {"no memory mapping", VIDIOC_REQBUFS, EINVAL, 1, kOwnRecord, GC_ERR_RESOURCE_IN_USE, PREPARE_FAILED("3")},
    {"buffers not granted", VIDIOC_REQBUFS, ENOMEM, 1, kOwnRecord, GC_ERR_RESOURCE_IN_USE, PREPARE_FAILED("a")},
    {"buffer not queryable", VIDIOC_QUERYBUF, EINVAL, 1, kOwnRecord, GC_ERR_RESOURCE_IN_USE, PREPARE_FAILED("b")},
    {"buffer not queued", VIDIOC_QBUF, EIO, 1, kOwnRecord, GC_ERR_RESOURCE_IN_USE, kStartFailed},
    {"stream not switched on", VIDIOC_STREAMON, EIO, 1, kOwnRecord, GC_ERR_RESOURCE_IN_USE, kStartFailed},
    {"stream not switched off", VIDIOC_STREAMOFF, EIO, 1, GC_ERR_SUCCESS, kOwnRecord,
     "Failed to finish capturing (VIDIOC_STREAMOFF: Input/output error)"},
};
#undef PREPARE_FAILED

class CaptureRefusals : public StreamingCamera {
protected:
    // A start that delivers a frame, and a stop; the capture is unprepared after it.
    void CaptureOneFrame() {
        ASSERT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        ASSERT_EQ(g.EventGetData(newBuffer, &data, &size, kWaitMs), GC_ERR_SUCCESS);
        EXPECT_FALSE(BufferInfo<bool8_t>(stream, data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE));
        ASSERT_EQ(g.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
        ASSERT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    }
};

TEST_F(CaptureRefusals, EachRefusedRequestIsReportedAndTheNextStartDelivers) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    ASSERT_NO_FATAL_FAILURE(OpenStreamWithBuffers(2));
    simcam::StreamingNode& node = simcam::StreamingOf(*camera);
    // Queueing prepared the capture; from the first stop on, each start prepares it.
    ASSERT_NO_FATAL_FAILURE(CaptureOneFrame());

    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.name);
        simcam::StreamFaults faults;
        faults.failRequest = c.request;
        faults.failErrno = c.error;
        faults.failCount = c.count;
        node.SetFaults(faults);
        const bool failsAtStop = c.request == VIDIOC_STREAMOFF;

        EXPECT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), c.start);
        if (!failsAtStop) {
            const LastError error = ReadLastError(g);
            EXPECT_EQ(error.code, GC_ERR_ERROR);
            EXPECT_EQ(error.text, c.lastError);
        }
        EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), c.stop);
        if (failsAtStop) {
            const LastError error = ReadLastError(g);
            EXPECT_EQ(error.code, GC_ERR_ERROR);
            EXPECT_EQ(error.text, c.lastError);
        }
        EXPECT_EQ(node.GetFaults().failCount, 0);  // every refusal was met

        // The node complies again: the stream starts, delivers and stops.
        ASSERT_NO_FATAL_FAILURE(CaptureOneFrame());
        EXPECT_FALSE(node.GetStats().streaming);
    }
    CloseAll(stream, buffers);
}

// The data stream opens the capture node a further time and asks for its
// capabilities: a refusal fails DevOpenDataStream, and the next open succeeds.
TEST_F(CaptureRefusals, RefusedCapabilityQueryFailsTheStreamOpen) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    simcam::StreamingNode& node = simcam::StreamingOf(*camera);
    simcam::StreamFaults faults;
    faults.failRequest = VIDIOC_QUERYCAP;
    faults.failErrno = EIO;
    faults.failCount = 1;
    node.SetFaults(faults);
    void* stream = nullptr;
    EXPECT_EQ(g.DevOpenDataStream(device, "Stream0", &stream), kOwnRecord);
    const LastError error = ReadLastError(g);
    EXPECT_EQ(error.code, GC_ERR_ERROR);
    EXPECT_EQ(error.text, "Failed to open the stream (V4lXApi call failed with error code 0xa)");
    EXPECT_EQ(simcam::OpenDescriptorCount(), 1u);  // the control channel's alone

    ASSERT_EQ(g.DevOpenDataStream(device, "Stream0", &stream), GC_ERR_SUCCESS);
    EXPECT_EQ(g.DSClose(stream), GC_ERR_SUCCESS);
    EXPECT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
}

}  // namespace
}  // namespace e2e
