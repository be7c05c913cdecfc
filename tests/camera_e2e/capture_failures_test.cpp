// A consumer's acquisition when the capture node refuses a request mid-stream or
// at the stop, once, a few times or for ever: a consumer waiting for a frame
// without a time limit gets either the frames or the failure with its cause, a
// stop answers an error while the driver still streams or holds its buffers,
// and stop and start (or another stop, or DSClose) bring the stream back.
#include <linux/videodev2.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "camera_e2e/E2eFixture.h"
#include "simcam/Streaming.h"
#include "support/BlockedThread.h"

namespace e2e {
namespace {

// A bound for conditions that a working producer meets within milliseconds.
constexpr auto kDeadline = std::chrono::seconds(10);
constexpr int kForEver = -1;
// StreamIsGrabbing_Reg in the data stream's register map.
constexpr uint64_t kIsGrabbingAddress = 0x128;

// A consumer thread that waits for frames with no time limit, queues each one
// again, and ends at the first answer that is not a frame, with that answer
// and its last error.
class Waiter {
public:
    Waiter(GenTLApi& g, void* stream, void* event) : g(g), event(event) {
        thread = std::thread([this, stream] {
            tid = CurrentThreadId();
            for (;;) {
                EVENT_NEW_BUFFER_DATA data{};
                size_t size = sizeof data;
                const GC_ERROR status = this->g.EventGetData(this->event, &data, &size, GENTL_INFINITE);
                if (status != GC_ERR_SUCCESS) {
                    answer = status;
                    error = ReadLastError(this->g);
                    done = true;
                    return;
                }
                this->g.DSQueueBuffer(stream, data.BufferHandle);
                ++frames;
            }
        });
    }
    ~Waiter() { Stop(); }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Whether the waiter sleeps in its wait before the deadline.
    bool Blocked() {
        return PollUntil([this] { return tid != 0 && IsPollCall(SleepingSyscall(tid)); });
    }
    // Whether the waiter has taken `count` frames before the deadline.
    bool Took(int count) {
        return PollUntil([this, count] { return frames.load() >= count; });
    }
    // Whether the waiter ended before the deadline; a waiter that does not is
    // killed, so that the test fails instead of hanging.
    bool Returned() {
        const bool returned = PollUntil([this] { return done.load(); });
        Stop();
        return returned;
    }
    // Ends a wait that is still under way (its answer is then GC_ERR_ABORT).
    void Stop() {
        if (thread.joinable()) {
            if (!done) {
                g.EventKill(event);
            }
            thread.join();
        }
    }

    std::atomic<int> frames{0};
    GC_ERROR answer = GC_ERR_SUCCESS;
    LastError error{GC_ERR_SUCCESS, ""};

private:
    GenTLApi& g;
    void* event;
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    std::thread thread;
};

class CaptureFailures : public StreamingCamera {
protected:
    // The open camera with frames only on request and `count` queued buffers.
    void OpenManualStream(size_t count) {
        ASSERT_NO_FATAL_FAILURE(OpenCamera());
        node = &simcam::StreamingOf(*camera);
        simcam::StreamConfig manual;
        manual.framesPerSecond = 0;
        node->SetConfig(manual);
        ASSERT_NO_FATAL_FAILURE(OpenStreamWithBuffers(count));
    }
    void Start() {
        ASSERT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
    }
    void Refuse(unsigned long request, int error, int count) {
        simcam::StreamFaults faults;
        faults.failRequest = request;
        faults.failErrno = error;
        faults.failCount = count;
        node->SetFaults(faults);
    }
    bool Grabbing() {
        bool8_t value = 0;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size_t size = sizeof value;
        EXPECT_EQ(g.DSGetInfo(stream, STREAM_INFO_IS_GRABBING, &type, &value, &size), GC_ERR_SUCCESS);
        return value != 0;
    }
    // Whether every driver buffer is queued with the driver again before the
    // deadline (no frame waits in the driver).
    bool AllDriverBuffersQueued() {
        return node->WaitForStats([](const simcam::StreamStats& s) { return s.buffers > 0 && s.queued == s.buffers; },
                                  kDeadline);
    }
    // A start that delivers a good frame, and a stop that succeeds.
    void DeliverAfterRestart() {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(node->EmitFrame());
        void* buffer = Next();
        ASSERT_NE(buffer, nullptr);
        EXPECT_FALSE(BufferInfo<bool8_t>(stream, buffer, BUFFER_INFO_IS_INCOMPLETE));
        ASSERT_EQ(g.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
        ASSERT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        EXPECT_FALSE(node->GetStats().streaming);
    }

    simcam::StreamingNode* node = nullptr;
};

// A request the node refuses while frames flow, and what the waiting consumer
// gets: nullptr where the stream keeps running, else the last error it reads.
struct MidStream {
    const char* name;
    unsigned long request;  // 0: the dequeue hands out a buffer index the driver lacks
    int error;              // for a bad index: how far past the last index it is
    int count;
    const char* failure;
    int rounds = 1;  // times the refusals come, each time with the next frame
};

const MidStream kMidStream[] = {
    {"requeue refused once", VIDIOC_QBUF, EIO, 1, nullptr},
    {"requeue refused twice", VIDIOC_QBUF, EAGAIN, 2, nullptr},
    {"requeue refused once, three times between frames", VIDIOC_QBUF, EIO, 1, nullptr, 3},
    {"requeue refused twice, three times between frames", VIDIOC_QBUF, EIO, 2, nullptr, 3},
    // Three refusals in a row are the first that end the capture.
    {"requeue refused three times", VIDIOC_QBUF, EIO, 3, "Capture failed (VIDIOC_QBUF: Input/output error)"},
    {"requeue refused for ever", VIDIOC_QBUF, EIO, kForEver, "Capture failed (VIDIOC_QBUF: Input/output error)"},
    {"dequeue refused once", VIDIOC_DQBUF, EIO, 1, nullptr},
    {"dequeue refused twice", VIDIOC_DQBUF, EINVAL, 2, nullptr},
    {"dequeue refused once, three times between frames", VIDIOC_DQBUF, EIO, 1, nullptr, 3},
    {"dequeue refused twice, three times between frames", VIDIOC_DQBUF, EIO, 2, nullptr, 3},
    {"dequeue refused three times", VIDIOC_DQBUF, EIO, 3, "Capture failed (VIDIOC_DQBUF: Input/output error)"},
    {"dequeue refused for ever (EIO)", VIDIOC_DQBUF, EIO, kForEver,
     "Capture failed (VIDIOC_DQBUF: Input/output error)"},
    {"dequeue refused for ever (EINVAL)", VIDIOC_DQBUF, EINVAL, kForEver,
     "Capture failed (VIDIOC_DQBUF: Invalid argument)"},
    // The driver handed out its last buffer: the stream has ended, the device is
    // still there.
    {"dequeue after the last buffer (EPIPE)", VIDIOC_DQBUF, EPIPE, 1, "Capture failed (VIDIOC_DQBUF: Broken pipe)"},
    {"unknown buffer index once", 0, 5, 1, "Capture failed (VIDIOC_DQBUF: buffer index 9 out of range (4 buffers))"},
    {"first index past the last", 0, 0, 1, "Capture failed (VIDIOC_DQBUF: buffer index 4 out of range (4 buffers))"},
};

void PrintTo(const MidStream& c, std::ostream* os) {
    *os << c.name;
}

class MidStreamRefusals : public CaptureFailures, public ::testing::WithParamInterface<MidStream> {};

// The consumer waits with no time limit before the node refuses; every frame it
// is sent comes, and no driver buffer drops out of the rotation (also when
// refusals come again after frames got through), or its wait ends with the
// failure. The acquisition counts as running until the consumer stops it (the
// info command and the StreamIsGrabbing register alike), and a start before
// that is refused. Either way stop and start deliver again once the node
// complies.
TEST_P(MidStreamRefusals, ReachTheWaitingConsumer) {
    const MidStream& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenManualStream(3));
    ASSERT_NO_FATAL_FAILURE(Start());
    {
        Waiter waiter(g, stream, newBuffer);
        ASSERT_TRUE(waiter.Blocked());
        for (int round = 1; round <= c.rounds; ++round) {
            if (c.request == 0) {
                simcam::StreamFaults faults;
                faults.dqbufBadIndex = c.count;
                faults.badIndexPast = static_cast<uint32_t>(c.error);
                node->SetFaults(faults);
            } else {
                Refuse(c.request, c.error, c.count);
            }
            ASSERT_TRUE(node->EmitFrame());
            if (c.failure == nullptr) {
                ASSERT_TRUE(waiter.Took(round));
                EXPECT_TRUE(AllDriverBuffersQueued()) << node->GetStats().queued << " queued";
                EXPECT_EQ(node->GetFaults().failCount, 0);  // every refusal was met
            }
        }
        if (c.failure == nullptr) {
            for (int frame = c.rounds + 1; frame <= c.rounds + 5; ++frame) {
                ASSERT_TRUE(node->EmitFrame());
                ASSERT_TRUE(waiter.Took(frame));
            }
            EXPECT_TRUE(Grabbing());
            EXPECT_EQ(ReadRegister(stream, kIsGrabbingAddress), 1u);
        } else {
            ASSERT_TRUE(waiter.Returned()) << "the waiter still waits";
            EXPECT_EQ(waiter.answer, kOwnRecord);
            EXPECT_EQ(waiter.error.code, GC_ERR_ERROR);
            EXPECT_EQ(waiter.error.text, c.failure);
            // Every later wait answers the same at once.
            EVENT_NEW_BUFFER_DATA data{};
            size_t size = sizeof data;
            EXPECT_EQ(g.EventGetData(newBuffer, &data, &size, GENTL_INFINITE), kOwnRecord);
            EXPECT_EQ(ReadLastError(g).text, c.failure);
            EXPECT_TRUE(Grabbing());
            EXPECT_EQ(ReadRegister(stream, kIsGrabbingAddress), 1u);
            EXPECT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_RESOURCE_IN_USE);
        }
    }
    node->SetFaults({});
    ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
    ASSERT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_FALSE(Grabbing());
    EXPECT_EQ(ReadRegister(stream, kIsGrabbingAddress), 0u);
    ASSERT_NO_FATAL_FAILURE(DeliverAfterRestart());
    CloseAll(stream, buffers);
}

// The row's name in letters, digits and underscores, as test names must be.
std::string TestName(const char* text) {
    std::string name;
    for (const char* p = text; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += *p;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    if (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Refusals, MidStreamRefusals, ::testing::ValuesIn(kMidStream),
                         [](const ::testing::TestParamInfo<MidStream>& info) { return TestName(info.param.name); });

// How a stop refused by the node is undone: by another stop, or by a start.
enum class Undo { kStop, kStart };

struct StopRefusal {
    const char* name;
    unsigned long request;
    int count;
    Undo undo;
    const char* failure;
};

#define FINISH_FAILED(request) "Failed to finish capturing (" request ": Input/output error)"
const StopRefusal kStopRefusals[] = {
    {"stream-off refused once", VIDIOC_STREAMOFF, 1, Undo::kStop, FINISH_FAILED("VIDIOC_STREAMOFF")},
    {"stream-off refused twice", VIDIOC_STREAMOFF, 2, Undo::kStop, FINISH_FAILED("VIDIOC_STREAMOFF")},
    {"stream-off refused, then a start", VIDIOC_STREAMOFF, 1, Undo::kStart, FINISH_FAILED("VIDIOC_STREAMOFF")},
    {"buffer release refused once", VIDIOC_REQBUFS, 1, Undo::kStop, FINISH_FAILED("VIDIOC_REQBUFS")},
    {"buffer release refused twice", VIDIOC_REQBUFS, 2, Undo::kStop, FINISH_FAILED("VIDIOC_REQBUFS")},
    {"buffer release refused, then a start", VIDIOC_REQBUFS, 1, Undo::kStart, FINISH_FAILED("VIDIOC_REQBUFS")},
};
#undef FINISH_FAILED

// A stop that the node refuses answers the refusal as long as the driver
// streams or holds its buffers; each further stop tries again, and a start
// switches the driver off before it sets the capture up anew.
TEST_F(CaptureFailures, RefusedStopAnswersAnErrorUntilTheDriverIsOff) {
    ASSERT_NO_FATAL_FAILURE(OpenManualStream(2));
    for (const StopRefusal& c : kStopRefusals) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(node->EmitFrame());
        void* buffer = Next();
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(g.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
        Refuse(c.request, EIO, c.count);

        for (int refused = 0; refused < (c.undo == Undo::kStop ? c.count : 1); ++refused) {
            EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), kOwnRecord);
            const LastError error = ReadLastError(g);
            EXPECT_EQ(error.code, GC_ERR_ERROR);
            EXPECT_EQ(error.text, c.failure);
            const simcam::StreamStats stats = node->GetStats();
            EXPECT_TRUE(stats.streaming || stats.buffers > 0) << "a failed stop left the driver off";
        }
        EXPECT_EQ(node->GetFaults().failCount, 0);
        if (c.undo == Undo::kStop) {
            EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
            EXPECT_FALSE(node->GetStats().streaming);
            EXPECT_EQ(node->GetStats().buffers, 0u);
            // Nothing is left to stop.
            EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE);
        }
        ASSERT_NO_FATAL_FAILURE(DeliverAfterRestart());
        EXPECT_EQ(node->GetStats().buffers, 0u);
    }
    CloseAll(stream, buffers);
}

// A stop refused for ever leaves the driver on until the stream closes, which
// switches it off and frees its buffers.
TEST_F(CaptureFailures, ClosingAfterARefusedStopSwitchesTheDriverOff) {
    const unsigned long requests[] = {VIDIOC_STREAMOFF, VIDIOC_REQBUFS};
    for (const unsigned long request : requests) {
        SCOPED_TRACE(request);
        ASSERT_NO_FATAL_FAILURE(OpenManualStream(2));
        ASSERT_NO_FATAL_FAILURE(Start());
        Refuse(request, EIO, kForEver);
        EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), kOwnRecord);
        EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), kOwnRecord);
        const simcam::StreamStats stats = node->GetStats();
        EXPECT_TRUE(stats.streaming || stats.buffers > 0);
        CloseAll(stream, buffers);
        EXPECT_FALSE(node->GetStats().streaming);
        EXPECT_EQ(node->GetStats().buffers, 0u);
        node->SetFaults({});
    }
}

}  // namespace
}  // namespace e2e
