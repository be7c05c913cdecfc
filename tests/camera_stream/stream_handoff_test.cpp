// The hand-off between the capture engine's grab thread and the consumer's
// threads: neither waits for the other. The test binary holds one thread inside
// a read or a write of the stream's wake pipe, as a kernel might take its time
// over it, and shows that the other side goes on.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>

#include "camera_stream/StreamFixture.h"
#include "support/BlockedThread.h"

namespace {

using namespace streamtest;

// How long a call is held at most: past the tests' wait for the other side
// (kThreadWaitLimit), so that the other side cannot pass merely because the held
// call gave up, and bounded, so that a failing test ends.
constexpr auto kHoldLimit = 2 * kThreadWaitLimit;

// Holds the calls made on one descriptor until opened: the calling thread waits
// inside the call.
class CallGate {
public:
    void Hold(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
        held_ = 0;
        fd_ = fd;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
            fd_ = -1;
        }
        changed_.notify_all();
    }
    // Called at the start of each call.
    void Pass(int fd) {
        if (fd_.load() != fd) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait_for(lock, kHoldLimit, [this] { return open_; });
    }
    // Whether a call has come to the gate within kThreadWaitLimit.
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kThreadWaitLimit, [this] { return held_ > 0; });
    }

private:
    std::atomic<int> fd_{-1};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int held_ = 0;
};

CallGate g_reads;
CallGate g_writes;

template <class Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    g_reads.Pass(fd);
    static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
    return next(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    g_writes.Pass(fd);
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    return next(fd, buffer, count);
}

namespace {

// Passes the engine's callbacks on to the stream and counts those that returned.
class CountedCallbacks : public V4lX::StreamGrabber::IBufferAvailable {
public:
    explicit CountedCallbacks(Stream& target) : target_(target) {}
    void OnBufferAvailable() override {
        target_.OnBufferAvailable();
        ++returned_;
    }
    int Returned() const { return returned_.load(); }

private:
    Stream& target_;
    std::atomic<int> returned_{0};
};

class StreamHandOffTest : public StreamFixture {
protected:
    void TearDown() override {
        g_reads.Open();
        g_writes.Open();
        if (stream) {
            EXPECT_EQ(grabber.SetBufferAvailableListener(stream.get()), 0u);
        }
        StreamFixture::TearDown();
    }

    // Starts with two buffers queued and the engine's callbacks counted.
    void StartWithTwoBuffers() {
        OpenStream();
        buffers = Announce(2);
        QueueAll(buffers);
        ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        callbacks.reset(new CountedCallbacks(*stream));
        ASSERT_EQ(grabber.SetBufferAvailableListener(callbacks.get()), 0u);
    }

    // Takes the engine's results into the output queue, as any information
    // query does, in a thread of its own; `taken` is raised when it is done.
    std::thread TakeResults(std::atomic<bool>& taken) {
        return std::thread([this, &taken] {
            uint64_t waiting = 0;
            size_t size = sizeof waiting;
            INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
            EXPECT_EQ(stream->GetInfo(STREAM_INFO_NUM_AWAIT_DELIVERY, &type, &waiting, &size), GC_ERR_SUCCESS);
            taken = true;
        });
    }

    std::vector<BUFFER_HANDLE> buffers;
    std::unique_ptr<CountedCallbacks> callbacks;
};

// A consumer taking the wake signal back is held inside its read: the grab
// thread's callback for the next frame still returns, and both frames are
// delivered in order afterwards with the signal clear.
TEST_F(StreamHandOffTest, TheCallbackDoesNotWaitForAConsumerTakingTheSignal) {
    StartWithTwoBuffers();
    ASSERT_TRUE(source->EmitFrame());
    ASSERT_TRUE(PollUntil([&] { return callbacks->Returned() == 1; }));

    g_reads.Hold(stream->WakeSignal().readFd);
    std::atomic<bool> taken{false};
    std::thread consumer = TakeResults(taken);
    ASSERT_TRUE(g_reads.WaitHeld());
    ASSERT_TRUE(source->EmitFrame());
    const bool returned = PollUntil([&] { return callbacks->Returned() == 2; });
    g_reads.Open();
    consumer.join();
    EXPECT_TRUE(returned) << "the callback waited for the consumer";

    EXPECT_EQ(Next(), buffers[0]);
    EXPECT_EQ(Next(), buffers[1]);
    EXPECT_FALSE(stream->WakeSet());
}

// The grab thread's callback is held inside its write of the wake signal: a
// consumer still takes the result meanwhile. The byte written late is taken
// with the next delivery, so it wakes nobody for nothing, and the next frame
// wakes the waiter again.
TEST_F(StreamHandOffTest, AConsumerDoesNotWaitForTheCallbackSettingTheSignal) {
    StartWithTwoBuffers();
    g_writes.Hold(stream->WakeSignal().writeFd);
    ASSERT_TRUE(source->EmitFrame());
    ASSERT_TRUE(g_writes.WaitHeld());

    std::atomic<bool> taken{false};
    std::thread consumer = TakeResults(taken);
    const bool tookIt = PollUntil([&] { return taken.load(); });
    g_writes.Open();
    consumer.join();
    EXPECT_TRUE(tookIt) << "the consumer waited for the callback";
    ASSERT_TRUE(PollUntil([&] { return callbacks->Returned() == 1; }));

    EXPECT_EQ(Next(), buffers[0]);
    EXPECT_FALSE(stream->WakeSet());
    EXPECT_EQ(Next(50), nullptr);
    ASSERT_TRUE(source->EmitFrame());
    EXPECT_EQ(Next(), buffers[1]);
    EXPECT_FALSE(stream->WakeSet());
}

// Holds the engine's first callback before it reaches the stream, as if the
// grab thread were slow between filing a result and reporting it; later
// callbacks (a loss told by another thread) pass straight through.
class HeldReport : public V4lX::StreamGrabber::IBufferAvailable {
public:
    explicit HeldReport(Stream& target) : target_(target) {}
    void OnBufferAvailable() override {
        if (entered_.exchange(true)) {
            target_.OnBufferAvailable();
            return;
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.notify_all();
            changed_.wait_for(lock, kHoldLimit, [this] { return released_; });
        }
        target_.OnBufferAvailable();
        reported_ = true;
    }
    bool WaitEntered() {
        return PollUntil([this] { return entered_.load(); });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    bool WaitReported() {
        return PollUntil([this] { return reported_.load(); });
    }

private:
    Stream& target_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    std::atomic<bool> entered_{false};
    std::atomic<bool> reported_{false};
};

// How another consumer thread takes a result from the engine and lets it go.
enum class Take { kInfoThenFlush, kOutputFlush, kEventFlush };
// What happens before the late callback comes.
enum class Then { kEmptyDelivery, kDeviceLoss };

struct LateReportCase {
    const char* name;
    Take take;
    Then then;
};

void PrintTo(const LateReportCase& c, std::ostream* os) {
    *os << c.name;
}

class LateReportTest : public StreamHandOffTest, public ::testing::WithParamInterface<LateReportCase> {
protected:
    void TakeAndDiscard(Take take) {
        if (take == Take::kInfoThenFlush) {
            uint64_t waiting = 0;
            size_t size = sizeof waiting;
            INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
            ASSERT_EQ(stream->GetInfo(STREAM_INFO_NUM_AWAIT_DELIVERY, &type, &waiting, &size), GC_ERR_SUCCESS);
            ASSERT_EQ(waiting, 1u);
        }
        if (take == Take::kEventFlush) {
            ASSERT_EQ(event->Flush(), GC_ERR_SUCCESS);
        } else {
            ASSERT_EQ(stream->FlushQueue(ACQ_QUEUE_OUTPUT_DISCARD), GC_ERR_SUCCESS);
        }
    }

    GC_ERROR Deliver() {
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        return stream->GetNextDeliveredBuffer(&data, &size);
    }
};

// The grab thread has filed a result and not yet reported it when another
// thread takes the result and discards it. The callback that comes late must
// not set the wake signal: no result stands behind it, and a waiter would wake
// to nothing again and again while its buffer stays queued.
TEST_P(LateReportTest, ACallbackForAResultTakenBeforeItSetsNoSignal) {
    const LateReportCase& c = GetParam();
    OpenStream();
    buffers = Announce(1);
    QueueAll(buffers);
    ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    HeldReport held(*stream);
    ASSERT_EQ(grabber.SetBufferAvailableListener(&held), 0u);
    ASSERT_TRUE(source->EmitFrame());
    ASSERT_TRUE(held.WaitEntered());

    ASSERT_NO_FATAL_FAILURE(TakeAndDiscard(c.take));
    if (c.then == Then::kEmptyDelivery) {
        // A waiter that woke (to the output queue's signal of the take) finds
        // both queues empty, and queues its buffer again.
        EXPECT_EQ(Deliver(), GC_ERR_NO_DATA);
        ASSERT_EQ(stream->QueueBuffer(buffers[0]), GC_ERR_SUCCESS);
    } else {
        EXPECT_TRUE(grabber.MarkDeviceLost("unplugged"));
    }
    held.Release();
    ASSERT_TRUE(held.WaitReported());

    if (c.then == Then::kEmptyDelivery) {
        EXPECT_FALSE(stream->WakeSet()) << "the late callback set the signal with no result behind it";
        EXPECT_EQ(Next(50), nullptr);
        // The next frame still wakes the waiter, once.
        ASSERT_TRUE(source->EmitFrame());
        EXPECT_EQ(Next(), buffers[0]);
        EXPECT_FALSE(stream->WakeSet());
    } else {
        // The loss keeps the signal set: every wait ends at once with it.
        EXPECT_TRUE(stream->WakeSet());
        EXPECT_EQ(Next(), nullptr);
        EXPECT_EQ(Deliver(), GC_ERR_XOLM_LAST_ERROR_RECORDED);
        GC_ERROR code = GC_ERR_SUCCESS;
        EXPECT_EQ(LastErrorText(&code), "Device lost (V4lXApi call failed with error code 0x13)");
        EXPECT_EQ(code, GC_ERR_ERROR);
        EXPECT_TRUE(stream->WakeSet());
    }
    ASSERT_EQ(grabber.SetBufferAvailableListener(stream.get()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Takes, LateReportTest,
    ::testing::Values(LateReportCase{"InformationQueryThenOutputFlush", Take::kInfoThenFlush, Then::kEmptyDelivery},
                      LateReportCase{"OutputFlush", Take::kOutputFlush, Then::kEmptyDelivery},
                      LateReportCase{"EventFlush", Take::kEventFlush, Then::kEmptyDelivery},
                      LateReportCase{"OutputFlushThenDeviceLoss", Take::kOutputFlush, Then::kDeviceLoss}),
    [](const ::testing::TestParamInfo<LateReportCase>& info) { return info.param.name; });

}  // namespace
