// Buffer flow through the grab thread: frame accounting, a free-running source,
// cancelling on stop, buffer bookkeeping and the grab thread's error handling.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "GrabberFixture.h"
#include "simcam/StreamPattern.h"

namespace grabbertest {
namespace {

constexpr std::uint64_t kNone = GrabResult::kNoFrameId;

class FlowTest : public GrabberFixture {};

struct FrameStep {
    std::uint32_t sequence;
    bool error = false;
    bool bufferQueued = true;  // a consumer buffer waits when the frame arrives
};

struct AccountingCase {
    const char* name;
    std::vector<FrameStep> steps;
    std::vector<std::uint64_t> frameIds;
    std::vector<std::uint32_t> statuses;
    std::int64_t lost;
};

TEST_F(FlowTest, FrameNumbersStatusesAndLostFrames) {
    const AccountingCase cases[] = {
        {"consecutive", {{10}, {11}, {12}}, {1, 2, 3}, {0, 0, 0}, 0},
        {"gap in the sequence", {{10}, {11}, {14}}, {1, 2, 5}, {0, 0, 0}, 2},
        {"no buffer queued", {{10, false, false}, {11}}, {2}, {0}, 1},
        {"driver error flag", {{5}, {6, true}, {7}}, {1, kNone, 3}, {0, 1, 0}, 0},
        // A repeated, stuck or backwards sequence number is still the next frame and loses none.
        {"repeated sequence", {{5}, {5}, {6}}, {1, 2, 3}, {0, 0, 0}, 0},
        {"stuck sequence", {{9}, {9}, {9}, {9}, {9}}, {1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}, 0},
        {"backwards sequence", {{20}, {21}, {12}, {13}, {15}}, {1, 2, 3, 4, 6}, {0, 0, 0, 0, 0}, 1},
        {"sequence wraps", {{0xFFFFFFFE}, {0xFFFFFFFF}, {0}, {2}}, {1, 2, 3, 5}, {0, 0, 0, 0}, 1},
        {"first sequence above 2^31", {{0x80000001}, {0x80000002}}, {1, 2}, {0, 0}, 0},
    };
    for (const AccountingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> ids = Announce(static_cast<int>(c.steps.size()), 64 * 16 * 2);
        if (!grabber.IsOpen()) {
            ASSERT_EQ(grabber.Open(), 0u);
        }
        Configure(64, 16);
        ASSERT_EQ(grabber.PrepareCapture(), 0u);
        ASSERT_EQ(grabber.startCapturing(), 0u);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            if (c.steps[i].bufferQueued) {
                ASSERT_EQ(grabber.QueueBuffer(ids[i], nullptr), 0u);
            }
            Step({c.steps[i].sequence, c.steps[i].error});
        }
        EXPECT_EQ(grabber.GetLostFrameCount(), c.lost);
        ASSERT_EQ(grabber.finishCapturing(), 0u);
        std::vector<GrabResult> results = Results();
        ASSERT_EQ(results.size(), c.frameIds.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].frameId, c.frameIds[i]) << i;
            EXPECT_EQ(results[i].status, c.statuses[i]) << i;
        }
    }
}

TEST_F(FlowTest, StopCancelsQueuedBuffersOnceEachAndRestartCountsAfresh) {
    std::vector<std::uint64_t> ids = Announce(4, 64 * 16 * 2);
    StartCapture();
    int contexts[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(grabber.QueueBuffer(ids[i], &contexts[i]), 0u);
    }
    ASSERT_EQ(grabber.finishCapturing(), 0u);
    EXPECT_EQ(listener.Calls(), 3);
    std::vector<GrabResult> results = Results();
    ASSERT_EQ(results.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i].status, 15u);
        EXPECT_EQ(results[i].frameId, kNone);
        EXPECT_EQ(results[i].timestamp, 0u);
        EXPECT_EQ(results[i].bufferId, ids[i]);
        EXPECT_EQ(results[i].context, &contexts[i]);
    }
    EXPECT_EQ(grabber.finishCapturing(), 13u);
    EXPECT_FALSE(stream->GetStats().streaming);
    EXPECT_EQ(stream->GetStats().buffers, 0u);

    // A second capture numbers its frames from 1 again and starts with no losses.
    ASSERT_EQ(grabber.PrepareCapture(), 0u);
    ASSERT_EQ(grabber.startCapturing(), 0u);
    ASSERT_EQ(grabber.QueueBuffer(ids[3], nullptr), 0u);
    Step({100, false});
    Step({105, false});
    EXPECT_EQ(grabber.GetLostFrameCount(), 5);
    ASSERT_EQ(grabber.PrepareCapture(), 13u);
    ASSERT_EQ(grabber.finishCapturing(), 0u);
    results = Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].frameId, 1u);
    ASSERT_EQ(grabber.PrepareCapture(), 0u);
    EXPECT_EQ(grabber.GetLostFrameCount(), 0);
}

TEST_F(FlowTest, StartAndFinishNeedAPreparedEngine) {
    EXPECT_EQ(grabber.startCapturing(), 13u);
    EXPECT_EQ(grabber.finishCapturing(), 13u);
    ASSERT_EQ(grabber.Open(), 0u);
    EXPECT_EQ(grabber.startCapturing(), 13u);
    EXPECT_EQ(grabber.finishCapturing(), 13u);
    Configure(64, 16);
    ASSERT_EQ(grabber.PrepareCapture(), 0u);
    ASSERT_EQ(grabber.startCapturing(), 0u);
    EXPECT_EQ(grabber.startCapturing(), 13u);  // already running
    EXPECT_EQ(grabber.finishCapturing(), 0u);
}

TEST_F(FlowTest, BufferBookkeeping) {
    std::vector<std::uint64_t> ids = Announce(3, 64);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3}));
    std::uint64_t id;
    EXPECT_EQ(grabber.AnnounceBuffer(nullptr, 0, nullptr), 12u);
    EXPECT_EQ(grabber.QueueBuffer(99, nullptr), 12u);
    EXPECT_EQ(grabber.RevokeBuffer(99, nullptr), 12u);

    GrabResult r;
    std::uint64_t remaining = 77;
    EXPECT_EQ(grabber.RetrieveResult(nullptr, &remaining), 12u);
    EXPECT_EQ(grabber.RetrieveResult(&r, &remaining), 6u);

    // A queued buffer cannot be revoked: it stays known and queued, and comes
    // back with its id; afterwards it can be revoked.
    StartCapture();
    ASSERT_EQ(grabber.QueueBuffer(ids[1], nullptr), 0u);
    ASSERT_EQ(grabber.QueueBuffer(ids[2], nullptr), 0u);
    void* data = nullptr;
    EXPECT_EQ(grabber.RevokeBuffer(ids[1], &data), 13u);
    EXPECT_EQ(data, nullptr);
    ASSERT_EQ(grabber.finishCapturing(), 0u);
    ASSERT_EQ(grabber.RetrieveResult(&r, &remaining), 0u);
    EXPECT_EQ(r.bufferId, ids[1]);
    EXPECT_EQ(remaining, 1u);
    ASSERT_EQ(grabber.RetrieveResult(&r, &remaining), 0u);
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(grabber.RevokeBuffer(ids[1], &data), 0u);
    EXPECT_EQ(data, memory[1].data());
    EXPECT_EQ(grabber.RevokeBuffer(ids[1], &data), 12u);
    EXPECT_EQ(grabber.QueueBuffer(ids[1], nullptr), 12u);

    // Opening the node again numbers new buffers from 1.
    ASSERT_EQ(grabber.Close(), 0u);
    ASSERT_EQ(grabber.Open(), 0u);
    ASSERT_EQ(grabber.AnnounceBuffer(nullptr, 0, &id), 0u);
    EXPECT_EQ(id, 1u);
}

// A free-running source with sequence gaps and error flags: every good frame
// arrives intact under its own number, flagged ones as driver errors.
TEST_F(FlowTest, FreeRunningSourceWithGapsAndErrorFlags) {
    simcam::StreamFaults faults;
    faults.sequenceGapEvery = 3;
    faults.errorFlagEvery = 4;
    stream->SetFaults(faults);
    stream->SetConfig(CaptureOnly(500));
    const std::size_t payload = 64 * 16 * 2;
    std::vector<std::uint64_t> ids = Announce(4, payload);
    StartCapture();
    for (std::uint64_t id : ids) {
        ASSERT_EQ(grabber.QueueBuffer(id, nullptr), 0u);
    }
    int good = 0, flagged = 0;
    std::uint64_t lastGood = 0;
    ASSERT_TRUE(WaitUntil([&] {
        GrabResult r;
        while (grabber.RetrieveResult(&r, nullptr) == 0) {
            if (r.status == 1) {
                EXPECT_EQ(r.frameId, kNone);
                ++flagged;
            } else {
                EXPECT_EQ(r.status, 0u);
                const auto* data = static_cast<const std::uint8_t*>(r.data);
                EXPECT_EQ(r.frameId, simcam::PatternSequence(data) + 1u);
                EXPECT_EQ(simcam::FirstPatternMismatch(data, payload, 128, simcam::PatternSequence(data)), payload);
                EXPECT_GT(r.frameId, lastGood);
                lastGood = r.frameId;
                ++good;
            }
            EXPECT_EQ(grabber.QueueBuffer(r.bufferId, nullptr), 0u);
        }
        return good >= 12 && flagged >= 3;
    }));
    EXPECT_GE(grabber.GetLostFrameCount(), static_cast<std::int64_t>(lastGood - 1) / 4);
    ASSERT_EQ(grabber.finishCapturing(), 0u);
}

// A buffer index the engine does not know ends the capture with a failure that
// names it, and wakes the listener: nothing more is delivered until the capture
// is finished (which forgets the failure) and started again.
TEST_F(FlowTest, UnknownBufferIndexFailsTheCapture) {
    std::vector<std::uint64_t> ids = Announce(2, 64 * 16 * 2);
    StartCapture();
    ASSERT_EQ(grabber.QueueBuffer(ids[0], nullptr), 0u);
    simcam::StreamFaults faults;
    faults.dqbufBadIndex = 1;
    stream->SetFaults(faults);
    ASSERT_TRUE(stream->EmitFrame({1, false}));
    ASSERT_TRUE(WaitUntil([&] { return grabber.HasCaptureFailed(); }));
    EXPECT_EQ(grabber.CaptureFailure(), "VIDIOC_DQBUF: buffer index 9 out of range (4 buffers)");
    EXPECT_TRUE(WaitUntil([&] { return listener.Calls() == 1; }));  // the failure woke it
    // The failure is the grab thread's last act: a further frame stays with the driver.
    ASSERT_TRUE(stream->EmitFrame({2, false}));
    EXPECT_EQ(stream->GetStats().dequeued, 1u);
    EXPECT_TRUE(Results().empty());

    ASSERT_EQ(grabber.finishCapturing(), 0u);
    EXPECT_FALSE(grabber.HasCaptureFailed());
    EXPECT_EQ(grabber.CaptureFailure(), "");
    std::vector<GrabResult> results = Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, 15u);

    ASSERT_EQ(grabber.PrepareCapture(), 0u);
    ASSERT_EQ(grabber.startCapturing(), 0u);
    ASSERT_EQ(grabber.QueueBuffer(ids[1], nullptr), 0u);
    Step({3, false});
    results = Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].frameId, 1u);
}

// Holds the grab thread in its callback until released (at most kThreadWaitLimit).
class HoldingListener : public V4lX::StreamGrabber::IBufferAvailable {
public:
    void OnBufferAvailable() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_caller = CurrentThreadId();
        m_changed.notify_all();
        m_changed.wait_for(lock, kThreadWaitLimit, [this] { return m_released; });
    }
    // The grab thread, once it is in the callback; 0 when it did not come.
    pid_t WaitForCaller() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, kThreadWaitLimit, [this] { return m_caller != 0; });
        return m_caller;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    pid_t m_caller = 0;
    bool m_released = false;
};

// After a frame the grab thread goes back to waiting for the next one while a
// consumer's thread holds the device: preparing the wait takes no lock.
TEST_F(FlowTest, TheGrabThreadWaitsForFramesWhileTheDeviceIsHeld) {
    std::vector<std::uint64_t> ids = Announce(1, 64 * 16 * 2);
    HoldingListener holding;
    grabber.SetBufferAvailableListener(&holding);
    StartCapture();
    ASSERT_EQ(grabber.QueueBuffer(ids[0], nullptr), 0u);
    ASSERT_TRUE(stream->EmitFrame({1, false}));
    const pid_t grabThread = holding.WaitForCaller();
    ASSERT_NE(grabThread, 0);
    long sleepingIn = -1;
    {
        std::lock_guard<std::recursive_mutex> device(deviceMutex);
        holding.Release();
        EXPECT_TRUE(WaitUntil([&] { return (sleepingIn = SleepingSyscall(grabThread)) >= 0; }));
    }
    EXPECT_TRUE(IsPollCall(sleepingIn)) << "sleeps in system call " << sleepingIn;
    ASSERT_EQ(grabber.finishCapturing(), 0u);
    grabber.SetBufferAvailableListener(&listener);
}

// A dequeue that keeps failing neither spins nor floods the trace: the thread
// pauses between attempts (a load can only lengthen the pauses), and after a few
// attempts in a row ends the capture with a failure that names the request.
TEST_F(FlowTest, PersistentDequeueErrorsBackOffThenFailTheCapture) {
    std::vector<std::uint64_t> ids = Announce(1, 64 * 16 * 2);
    StartCapture();
    ASSERT_EQ(grabber.QueueBuffer(ids[0], nullptr), 0u);
    simcam::StreamFaults faults;
    faults.dqbufErrno = EIO;
    faults.dqbufErrorCount = -1;
    stream->SetFaults(faults);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(stream->EmitFrame({1, false}));
    const bool failed = WaitUntil([&] { return grabber.HasCaptureFailed(); });
    const std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed);
    const simcam::StreamStats failing = stream->GetStats();
    EXPECT_EQ(grabber.CaptureFailure(), "VIDIOC_DQBUF: Input/output error");
    EXPECT_TRUE(WaitUntil([&] { return listener.Calls() == 1; }));  // the failure woke it
    EXPECT_GE(failing.dqbufCalls, 2u);
    // The pause between two failed attempts is 20 ms; a spinning thread comes back
    // within microseconds.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(failing.minFailedDqbufGap).count(), 10000)
        << "microseconds between failed dequeues";
    std::size_t lines = 0;
    for (std::size_t pos = trace.find("VIDIOC_DQBUF failed"); pos != std::string::npos;
         pos = trace.find("VIDIOC_DQBUF failed", pos + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << trace;

    // The thread has ended: the node's readiness draws no further attempt.
    stream->SetFaults({});
    ASSERT_EQ(grabber.finishCapturing(), 0u);
    EXPECT_EQ(stream->GetStats().dqbufCalls, failing.dqbufCalls);
    EXPECT_FALSE(grabber.HasCaptureFailed());
    EXPECT_EQ(Results().size(), 1u);  // the queued buffer, cancelled
}

// The grab thread waits on the node however high its descriptor number is.
TEST_F(FlowTest, NodeDescriptorAbove1024) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 1200) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1200);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < 1200) {
        GTEST_SKIP() << "descriptor limit too low";
    }
    std::vector<int> fillers;
    for (int fd = dup(0); fd != -1; fd = dup(0)) {
        fillers.push_back(fd);
        if (fd >= 1100) {
            break;
        }
    }
    std::vector<std::uint64_t> ids = Announce(1, 64 * 16 * 2);
    StartCapture();
    for (int fd : fillers) {
        close(fd);
    }
    ASSERT_EQ(grabber.QueueBuffer(ids[0], nullptr), 0u);
    Step({1, false});
    EXPECT_EQ(Results().size(), 1u);
}

}  // namespace
}  // namespace grabbertest

namespace grabbertest {
namespace {

// The even-frame finish: an odd number of grabbed frames asks the trigger for
// one more frame; without a trigger the finish says so and still finishes.
struct EvenFinishCase {
    const char* name;
    int frames;
    bool withTrigger;
    int expectedTriggerCalls;
    bool expectCannotGenerate;
    bool expectStillOdd;
};

class EvenFinishTest : public GrabberFixture, public ::testing::WithParamInterface<EvenFinishCase> {};

TEST_P(EvenFinishTest, FinishEndsOnAnEvenFrameCountWhereItCan) {
    const EvenFinishCase& c = GetParam();
    int triggered = 0;
    std::function<void()> trigger;
    if (c.withTrigger) {
        // The extra frame is dequeued (and counted) before the trigger returns.
        trigger = [&] {
            ++triggered;
            const std::uint64_t before = stream->GetStats().dequeued;
            ASSERT_TRUE(stream->EmitFrame({static_cast<std::uint32_t>(c.frames), false}));
            ASSERT_TRUE(WaitUntil([&] { return stream->GetStats().dequeued > before; }));
        };
    }
    grabber.EnsureEvenFrames(trigger);
    std::vector<std::uint64_t> ids = Announce(1, 64 * 16 * 2);
    StartCapture();
    ASSERT_EQ(grabber.QueueBuffer(ids[0], nullptr), 0u);
    for (int i = 0; i < c.frames; ++i) {
        Step({static_cast<std::uint32_t>(i), false});
    }
    // The finish disarms the grab thread before it asks for the extra frame: only
    // a thread already waiting for frames takes it.
    // The first frame filled the one buffer (the rest were dropped) and told the listener from the grab thread.
    ASSERT_TRUE(WaitUntil([&] { return listener.Calls() == 1; }));
    ASSERT_TRUE(WaitUntilSleepingInPoll(listener.LastCaller()));

    testing::internal::CaptureStderr();
    EXPECT_EQ(grabber.finishCapturing(), 0u);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(triggered, c.expectedTriggerCalls);
    EXPECT_EQ(trace.find("Cannot generate single frame") != std::string::npos, c.expectCannotGenerate) << trace;
    EXPECT_EQ(trace.find("Could not ensure to grab even count of frames in ") != std::string::npos, c.expectStillOdd)
        << trace;
    EXPECT_FALSE(grabber.IsArmed());
    EXPECT_EQ(grabber.finishCapturing(), 13u);
}

INSTANTIATE_TEST_SUITE_P(Counts, EvenFinishTest,
                         ::testing::Values(EvenFinishCase{"odd_with_trigger", 1, true, 1, false, false},
                                           EvenFinishCase{"odd_without_trigger", 3, false, 0, true, true},
                                           EvenFinishCase{"even", 2, true, 0, false, false}),
                         [](const ::testing::TestParamInfo<EvenFinishCase>& info) { return info.param.name; });

}  // namespace
}  // namespace grabbertest

namespace grabbertest {
namespace {

// The ways a node tells that its device is gone: an unplug (the node vanishes:
// poll reports an error and a hang-up, a dequeue fails with ENODEV) and a
// dequeue failing with ENODEV. (A dequeue failing with EPIPE, the driver's last
// buffer handed out, ends the capture but leaves the device: a capture failure.)
struct LossCase {
    const char* name;
    int dequeueErrno;  // 0: the node is removed
};

class DeviceLossTest : public GrabberFixture, public ::testing::WithParamInterface<LossCase> {};

class CountingLossListener : public V4lX::StreamGrabber::IDeviceLost {
public:
    void OnDeviceLost() override { ++calls; }
    std::atomic<int> calls{0};
};

// The grab thread ends instead of retrying, tells both listeners once, and the
// finish hands the queued buffers back without a request on the gone node.
TEST_P(DeviceLossTest, LossEndsTheGrabThreadAndIsReported) {
    const LossCase& c = GetParam();
    CountingLossListener lost;
    grabber.SetDeviceLostListener(&lost);
    std::vector<std::uint64_t> ids = Announce(2, 64 * 16 * 2);
    StartCapture();
    ASSERT_EQ(grabber.QueueBuffer(ids[0], nullptr), 0u);
    ASSERT_EQ(grabber.QueueBuffer(ids[1], nullptr), 0u);
    Step({1, false});
    EXPECT_FALSE(grabber.IsDeviceLost());
    if (c.dequeueErrno == 0) {
        simcam::RemoveNode(kNodePath);
    } else {
        simcam::StreamFaults faults;
        faults.dqbufErrno = c.dequeueErrno;
        faults.dqbufErrorCount = -1;
        stream->SetFaults(faults);
        ASSERT_TRUE(stream->EmitFrame({2, false}));
    }
    ASSERT_TRUE(WaitUntil([&] { return lost.calls.load() == 1; }));
    EXPECT_TRUE(grabber.IsDeviceLost());
    EXPECT_EQ(listener.Calls(), 2);  // the frame, then the loss
    EXPECT_EQ(grabber.PrepareCapture(), V4lX::kStatusDeviceLost);

    EXPECT_EQ(grabber.finishCapturing(), 0u);
    std::vector<GrabResult> results = Results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, GrabResult::kGood);
    EXPECT_EQ(results[1].status, GrabResult::kCancelled);
    EXPECT_EQ(grabber.Close(), 0u);
    EXPECT_EQ(lost.calls.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, DeviceLossTest,
                         ::testing::Values(LossCase{"node_removed", 0}, LossCase{"dequeue_ENODEV", ENODEV}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

}  // namespace
}  // namespace grabbertest
