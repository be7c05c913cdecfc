// Frames through the camera data stream: delivery in queueing order with the
// buffer information of the grab results, erroneous frames, lost frames, stop
// with buffers still in the engine, restart, and a free-running source.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "StreamFixture.h"
#include "support/BlockedThread.h"
#include "support/WaitForWaiter.h"

namespace streamtest {
namespace {

constexpr BUFFER_INFO_CMD kErrorCode = static_cast<BUFFER_INFO_CMD>(BUFFER_INFO_HALVIK_XAPI_ERROR_CODE);

class StreamFlowTest : public StreamFixture {
protected:
    void Start() { ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS); }
    void Emit(uint32_t sequence, bool error = false) { ASSERT_TRUE(source->EmitFrame({sequence, error})); }
    // Emits a frame and waits until the grab thread has taken it and given the
    // driver buffer back (a frame that finds no buffer is dropped by then).
    void Step(uint32_t sequence) {
        const uint64_t before = source->GetStats().dequeued;
        Emit(sequence);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const simcam::StreamStats stats = source->GetStats();
            if (stats.dequeued > before && stats.queued == stats.buffers) {
                return;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

TEST_F(StreamFlowTest, FramesAreDeliveredInQueueingOrderWithTheirResults) {
    OpenStream();
    std::vector<BUFFER_HANDLE> buffers = Announce(3);
    QueueAll(buffers);
    Start();
    Emit(40);
    Emit(41, true);
    Emit(42);

    uint64_t previousTimestamp = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const BUFFER_HANDLE delivered = Next();
        ASSERT_EQ(delivered, buffers[i]);
        EXPECT_EQ(Info(delivered, BUFFER_INFO_NEW_DATA), 1u);
        EXPECT_EQ(Info(delivered, BUFFER_INFO_IMAGEPRESENT), 1u);
        if (i == 1) {
            EXPECT_EQ(Info(delivered, BUFFER_INFO_IS_INCOMPLETE), 1u);
            EXPECT_EQ(Info(delivered, kErrorCode), 1u);
            size_t chunks = 5;
            EXPECT_EQ(stream->GetBufferChunkData(delivered, nullptr, &chunks), GC_ERR_INVALID_HANDLE);
            continue;
        }
        EXPECT_EQ(Info(delivered, BUFFER_INFO_IS_INCOMPLETE), 0u);
        EXPECT_EQ(Info(delivered, BUFFER_INFO_FRAMEID), static_cast<uint64_t>(i + 1));
        EXPECT_EQ(Info(delivered, BUFFER_INFO_SIZE_FILLED), kPayload);
        EXPECT_EQ(Info(delivered, BUFFER_INFO_WIDTH), kWidth);
        EXPECT_EQ(Info(delivered, BUFFER_INFO_HEIGHT), kHeight);
        EXPECT_EQ(Info(delivered, BUFFER_INFO_DELIVERED_IMAGEHEIGHT), kHeight);
        EXPECT_EQ(Info(delivered, BUFFER_INFO_XOFFSET), 0u);
        EXPECT_EQ(Info(delivered, BUFFER_INFO_YOFFSET), 0u);
        EXPECT_EQ(Info(delivered, BUFFER_INFO_PIXELFORMAT), kUyvy);
        EXPECT_EQ(Info(delivered, BUFFER_INFO_PIXELFORMAT_NAMESPACE), 4u);
        EXPECT_EQ(Info(delivered, BUFFER_INFO_PAYLOADTYPE), 1u);
        const uint64_t timestamp = Info(delivered, BUFFER_INFO_TIMESTAMP);
        EXPECT_GT(timestamp, 0u);
        EXPECT_GE(timestamp, previousTimestamp);
        previousTimestamp = timestamp;
        size_t chunks = 5;
        EXPECT_EQ(stream->GetBufferChunkData(delivered, nullptr, &chunks), GC_ERR_SUCCESS);
        EXPECT_EQ(chunks, 0u);
    }
    EXPECT_EQ(Next(50), nullptr);
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

TEST_F(StreamFlowTest, StopCancelsTheEnginesBuffersAndTheRestartHandsThemOverAgain) {
    OpenStream();
    std::vector<BUFFER_HANDLE> buffers = Announce(2);
    QueueAll(buffers);
    Start();
    ASSERT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_FALSE(grabber.IsArmed());
    EXPECT_FALSE(source->GetStats().streaming);
    EXPECT_EQ(stream->FillingCount(), 0u);
    EXPECT_EQ(stream->InputCount(), 2u);
    for (BUFFER_HANDLE buffer : buffers) {
        EXPECT_EQ(Info(buffer, BUFFER_INFO_IS_QUEUED), 1u);
        EXPECT_EQ(Info(buffer, BUFFER_INFO_IS_INCOMPLETE), 1u);
        EXPECT_EQ(Info(buffer, BUFFER_INFO_NEW_DATA), 0u);
        EXPECT_EQ(Info(buffer, kErrorCode), 15u);
    }
    EXPECT_EQ(Next(50), nullptr);  // the cancelled results are not delivered

    Start();
    EXPECT_EQ(stream->FillingCount(), 2u);
    Emit(7);
    ASSERT_EQ(Next(), buffers[0]);
    EXPECT_EQ(Info(buffers[0], BUFFER_INFO_IS_INCOMPLETE), 0u);
    EXPECT_EQ(Info(buffers[0], BUFFER_INFO_FRAMEID), 1u);
    EXPECT_EQ(Info(buffers[0], kErrorCode), 15u);  // only an incomplete buffer writes the code
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

TEST_F(StreamFlowTest, FramesWithoutABufferAreCountedAsLost) {
    OpenStream();
    const BUFFER_HANDLE buffer = Announce(1)[0];
    QueueAll({buffer});
    Start();
    Emit(1);
    ASSERT_EQ(Next(), buffer);
    // The driver drops two frames while no buffer waits, then skips a sequence number.
    Step(2);
    Step(3);
    ASSERT_EQ(stream->QueueBuffer(buffer), GC_ERR_SUCCESS);
    Emit(5);
    ASSERT_EQ(Next(), buffer);
    EXPECT_EQ(Info(buffer, BUFFER_INFO_FRAMEID), 5u);

    // Counted as they happen: no read of the lost-frame register is needed first.
    uint64_t underrun = 0;
    INFO_DATATYPE type;
    size_t size = sizeof underrun;
    ASSERT_EQ(stream->GetInfo(STREAM_INFO_NUM_UNDERRUN, &type, &underrun, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(underrun, 3u);
    uint64_t lost = 0;
    size = sizeof lost;
    ASSERT_EQ(stream->ReadPort(Stream::kLostFrameCountAddress, &lost, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(lost, 3u);
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

TEST_F(StreamFlowTest, StopAfterTheRequestedNumberOfBuffersSucceeds) {
    OpenStream();
    std::vector<BUFFER_HANDLE> buffers = Announce(3);
    QueueAll(buffers);
    ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 2), GC_ERR_SUCCESS);
    Emit(0);
    Emit(1);
    ASSERT_EQ(Next(), buffers[0]);
    ASSERT_EQ(Next(), buffers[1]);
    // The second delivery stopped capture; the third buffer went back to the input queue.
    EXPECT_EQ(stream->GetCaptureState(), Stream::kUnprepared);
    EXPECT_FALSE(source->GetStats().streaming);
    EXPECT_EQ(Info(buffers[2], kErrorCode), 15u);
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    // Only that one stop is excused.
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE);
    Start();
    EXPECT_EQ(stream->GetCaptureState(), Stream::kCapturing);
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

TEST_F(StreamFlowTest, FreeRunningSourceDeliversIncreasingFramesAcrossRestarts) {
    source->SetConfig(CaptureOnly(400));
    OpenStream();
    QueueAll(Announce(4));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Start();
        uint64_t previous = 0;
        for (int i = 0; i < 20; ++i) {
            const BUFFER_HANDLE buffer = Next();
            ASSERT_NE(buffer, nullptr);
            if (Info(buffer, BUFFER_INFO_IS_INCOMPLETE) == 0) {
                const uint64_t frame = Info(buffer, BUFFER_INFO_FRAMEID);
                EXPECT_GT(frame, previous);
                previous = frame;
            }
            ASSERT_EQ(stream->QueueBuffer(buffer), GC_ERR_SUCCESS);
        }
        ASSERT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        ASSERT_EQ(stream->FlushQueue(ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
    }
}

TEST_F(StreamFlowTest, ClosingWhileCapturingStopsTheGrabThreadBeforeReleasingBuffers) {
    source->SetConfig(CaptureOnly(1000));
    OpenStream();
    QueueAll(Announce(4));
    Start();
    // The close races live frames: it comes once the grab thread took one.
    ASSERT_TRUE(
        source->WaitForStats([](const simcam::StreamStats& stats) { return stats.dequeued > 0; }, kThreadWaitLimit));
    stream->Close();
    EXPECT_FALSE(source->GetStats().streaming);
    EXPECT_FALSE(grabber.IsOpen());
    EXPECT_EQ(stream->GetCaptureState(), Stream::kClosed);
}

TEST_F(StreamFlowTest, WaiterInAnotherThreadWakesForEachFrame) {
    OpenStream();
    std::vector<BUFFER_HANDLE> buffers = Announce(3);
    QueueAll(buffers);
    Start();
    std::vector<BUFFER_HANDLE> delivered;
    std::thread waiter([&] {
        for (int i = 0; i < 3; ++i) {
            delivered.push_back(Next());
        }
    });
    for (uint32_t sequence = 0; sequence < 3; ++sequence) {
        Emit(sequence);
    }
    waiter.join();
    EXPECT_EQ(delivered, buffers);
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

// A stop in another thread wakes the waiter (the engine hands its buffers back
// cancelled) but leaves nothing to deliver: the waiter waits on, until its own
// time-out or a kill ends the wait.
TEST_F(StreamFlowTest, AStopInAnotherThreadLeavesTheWaiterWaiting) {
    OpenStream();
    QueueAll(Announce(2));
    for (const uint64_t timeout : {uint64_t{300}, uint64_t{GENTL_INFINITE}}) {
        SCOPED_TRACE(timeout);
        Start();
        std::atomic<GC_ERROR> result{GC_ERR_SUCCESS};
        std::thread waiter([&] {
            EVENT_NEW_BUFFER_DATA data{};
            size_t size = sizeof data;
            result = event->GetData(&data, &size, timeout);
        });
        WaitForWaiter(dynamic_cast<CDefaultEvent&>(*event));
        EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        if (timeout == GENTL_INFINITE) {
            ASSERT_EQ(event->Kill(), GC_ERR_SUCCESS);
        }
        waiter.join();
        EXPECT_EQ(result.load(), timeout == GENTL_INFINITE ? GC_ERR_ABORT : GC_ERR_TIMEOUT);
        EXPECT_EQ(stream->InputCount(), 2u);
    }
}

// Holds the engine's buffer-available callbacks until released, then passes
// them on to the stream: the grab thread has filed its result by then.
class HeldCallbacks : public V4lX::StreamGrabber::IBufferAvailable {
public:
    explicit HeldCallbacks(Stream& target) : target_(target) {}
    void OnBufferAvailable() override {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return open_; });
        target_.OnBufferAvailable();
        ++passed_;
        passedOn_.notify_all();
    }
    void ReleaseAndWaitFor(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        open_ = true;
        released_.notify_all();
        ASSERT_TRUE(passedOn_.wait_for(lock, kThreadWaitLimit, [&] { return passed_ >= count; }))
            << passed_ << " of " << count << " callbacks passed on";
    }

private:
    Stream& target_;
    std::mutex mutex_;
    std::condition_variable released_, passedOn_;
    bool open_ = false;
    int passed_ = 0;
};

// A result that the consumer's thread takes before the engine's callback for it
// has run must not leave the wake signal set: the next wait would wake to an
// empty output queue and fail with GC_ERR_NO_DATA instead of waiting.
TEST_F(StreamFlowTest, AResultTakenBeforeItsCallbackLeavesNoWakeBehind) {
    OpenStream();
    std::vector<BUFFER_HANDLE> buffers = Announce(2);
    QueueAll(buffers);
    Start();
    HeldCallbacks held(*stream);
    ASSERT_EQ(grabber.SetBufferAvailableListener(&held), 0u);
    Emit(1);
    // Each information query takes the engine's results into the output queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        uint64_t waiting = 0;
        size_t size = sizeof waiting;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        ASSERT_EQ(stream->GetInfo(STREAM_INFO_NUM_AWAIT_DELIVERY, &type, &waiting, &size), GC_ERR_SUCCESS);
        if (waiting == 1) {
            break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(Next(), buffers[0]);
    held.ReleaseAndWaitFor(1);

    EVENT_NEW_BUFFER_DATA data{};
    size_t size = sizeof data;
    EXPECT_EQ(event->GetData(&data, &size, 50), GC_ERR_TIMEOUT);
    Emit(2);
    EXPECT_EQ(Next(), buffers[1]);
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    ASSERT_EQ(grabber.SetBufferAvailableListener(stream.get()), 0u);
}

TEST_F(StreamFlowTest, StartsAndStopsRaceAWaiterThatRequeuesEveryBuffer) {
    source->SetConfig(CaptureOnly(1000));
    OpenStream();
    QueueAll(Announce(3));
    std::atomic<bool> done{false};
    std::atomic<int> delivered{0};
    std::thread waiter([&] {
        while (!done.load()) {
            const BUFFER_HANDLE buffer = Next(20);
            if (buffer != nullptr) {
                ++delivered;
                // Queued again, unless the main thread's flush has put it back in the input queue first.
                const GC_ERROR status = stream->QueueBuffer(buffer);
                EXPECT_TRUE(status == GC_ERR_SUCCESS || status == GC_ERR_RESOURCE_IN_USE) << status;
            }
        }
    });
    for (int round = 0; round < 10; ++round) {
        // Each round stops only once a frame of its own went round (or after a
        // generous bound on a loaded machine), so every stop races live frames.
        const int before = delivered.load();
        Start();
        for (int i = 0; i < 5000 && delivered.load() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        ASSERT_EQ(stream->FlushQueue(ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
    }
    done = true;
    waiter.join();
    EXPECT_GT(delivered.load(), 0);
    EXPECT_EQ(stream->FillingCount(), 0u);
}

}  // namespace
}  // namespace streamtest
