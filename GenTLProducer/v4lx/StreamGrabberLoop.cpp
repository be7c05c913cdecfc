// Capture engine: the grab thread. Each pass waits for the node, dequeues a
// frame, accounts for it, fills the oldest queued consumer buffer, gives the
// driver buffer back and reports the result. A driver buffer whose requeue the
// driver refuses stays with the thread and is offered again after each wake; a
// refusal that persists, a buffer index the driver does not have, or the end of
// the driver's stream (its last buffer handed out) ends the capture with a
// failure that wakes the consumer.
#include <linux/videodev2.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "v4lx/CaptureTrace.h"
#include "v4lx/StreamGrabber.h"

namespace V4lX {

namespace {

// Pause of the grab thread after a failed wait or dequeue, and the longest wait
// while it holds a driver buffer the driver refused, so that a persistent failure
// neither burns a core nor floods the trace. The wake pipe ends it early.
constexpr int kErrorBackoffMs = 20;

// Refusals of one request in a row (dequeue and requeue counted apart) that end
// the capture: one or two are weathered, a third means the driver will not
// take the request again until the capture starts anew.
constexpr int kMaxConsecutiveRefusals = 3;

// One trace line per error state: a failure is reported when it differs from the
// one reported last, and forgotten once the grab thread gets a frame again.
class ErrorState {
public:
    bool Enter(int source, int err) {
        if (m_source == source && m_errno == err) {
            return false;
        }
        m_source = source;
        m_errno = err;
        return true;
    }
    void Clear() { m_source = m_errno = 0; }

private:
    int m_source = 0;
    int m_errno = 0;
};

enum ErrorSource { kWaitFailed = 1, kDequeueFailed = 2 };

}  // namespace

struct StreamGrabber::GrabPass {
    bool firstSeen = false;
    std::int64_t previousCount = 0;
    std::uint32_t previousSequence = 0;
    std::int64_t dropped = 0;
    int emptyDequeues = 0;
    int dequeueRefusals = 0;  // VIDIOC_DQBUF refused in a row
    int requeueRefusals = 0;  // VIDIOC_QBUF refused in a row
    // Driver buffers the driver refused to take back, oldest first; room for all
    // is reserved up front.
    std::vector<std::uint32_t> held;
    ErrorState errors;
};

void StreamGrabber::GrabLoop() {
    m_totalGrabbedFrames = 0;
    GrabPass pass;
    pass.held.reserve(m_driverBuffers.size());
    while (Running()) {
        const WaitOutcome waited = WaitForFrame(pass);
        if (waited == WaitOutcome::kStop) {
            return;
        }
        if (waited == WaitOutcome::kDeviceGone) {
            ReportDeviceLoss(ENODEV);
            return;
        }
        if (!RequeueHeld(pass)) {
            return;
        }
        if (waited == WaitOutcome::kNothing) {
            continue;
        }
        v4l2_buffer buf{};
        const DequeueOutcome dequeued = Dequeue(pass, buf);
        if (dequeued == DequeueOutcome::kEnd) {
            return;
        }
        if (dequeued != DequeueOutcome::kDequeued) {
            continue;
        }
        const std::int64_t frameCount = Account(pass, buf);
        if (!Running()) {
            return;
        }
        const bool filed = Fill(pass, buf, frameCount);
        const bool requeued = Requeue(pass, buf.index);
        Report(filed);
        if (!requeued) {
            return;
        }
    }
}

StreamGrabber::WaitOutcome StreamGrabber::WaitForFrame(GrabPass& pass) {
    // The descriptor is atomic and the wake pipe lives as long as the engine:
    // no lock, so a consumer holding the device never delays the next wait.
    pollfd fds[2] = {{m_fd.load(), POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    // A held driver buffer is offered again after a frame or after a pause.
    const int timeoutMs = pass.held.empty() ? -1 : kErrorBackoffMs;
    int n;
    do {
        n = poll(fds, 2, timeoutMs);
    } while (n == -1 && errno == EINTR);
    if (n == -1) {
        int err = errno;
        if (pass.errors.Enter(kWaitFailed, err)) {
            CAPTURE_TRACE(2, "poll failed (%d, %s)", err, strerror(err));
        }
    }
    // A byte in the wake pipe ends the thread (the poll result already tells).
    if (n > 0 ? (fds[1].revents & POLLIN) != 0 : ByteReady(m_wakePipe[0], 0)) {
        return WaitOutcome::kStop;
    }
    if (n == -1) {
        ByteReady(m_wakePipe[0], kErrorBackoffMs);
        return WaitOutcome::kNothing;
    }
    if (n == 0 || !(fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL))) {
        return WaitOutcome::kNothing;
    }
    // A V4L2 node hangs up once its device is gone (unplugged, driver unbound).
    if (fds[0].revents & POLLHUP) {
        return WaitOutcome::kDeviceGone;
    }
    return WaitOutcome::kFrameReady;
}

StreamGrabber::DequeueOutcome StreamGrabber::Dequeue(GrabPass& pass, v4l2_buffer& buf) {
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    // The thread starts before streaming is switched on, and a driver that does
    // not stream yet refuses every dequeue: only refusals of a streaming driver
    // count towards the end of the capture.
    const bool streaming = m_streamOn.load();
    if (xioctl(VIDIOC_DQBUF, &buf) == -1) {
        int err = errno;
        // No device (xioctl has reported the loss): no frame will come any more.
        if (err == ENODEV) {
            return DequeueOutcome::kEnd;
        }
        // The driver handed out its last buffer: the stream has ended, the
        // device is still there. A new capture streams again.
        if (err == EPIPE) {
            FailCapture(std::string("VIDIOC_DQBUF: ") + strerror(err));
            return DequeueOutcome::kEnd;
        }
        if (err == EAGAIN) {
            // Readiness without a frame once is harmless; again and again it
            // would spin, so the thread pauses from the second time on.
            if (++pass.emptyDequeues > 1) {
                ByteReady(m_wakePipe[0], kErrorBackoffMs);
            }
            return DequeueOutcome::kNone;
        }
        if (pass.errors.Enter(kDequeueFailed, err)) {
            if (err == EINVAL) {
                CAPTURE_TRACE(5, "VIDIOC_DQBUF failed (%d, %s)", err, strerror(err));
            } else {
                CAPTURE_TRACE(2, "VIDIOC_DQBUF failed (%d, %s)", err, strerror(err));
            }
        }
        if (streaming && !Refused(pass.dequeueRefusals, "VIDIOC_DQBUF", err)) {
            return DequeueOutcome::kEnd;
        }
        ByteReady(m_wakePipe[0], kErrorBackoffMs);
        return DequeueOutcome::kRetry;
    }
    pass.emptyDequeues = 0;
    pass.dequeueRefusals = 0;
    pass.errors.Clear();
    if (buf.index >= m_driverBuffers.size()) {
        CAPTURE_TRACE(2, "Got unexpected buffer index %d. Working with %d buffers only. Bailing out",
                      static_cast<int>(buf.index), static_cast<int>(m_driverBuffers.size()));
        FailCapture("VIDIOC_DQBUF: buffer index " + std::to_string(buf.index) + " out of range (" +
                    std::to_string(m_driverBuffers.size()) + " buffers)");
        return DequeueOutcome::kEnd;
    }
    return DequeueOutcome::kDequeued;
}

std::int64_t StreamGrabber::Account(GrabPass& pass, const v4l2_buffer& buf) {
    // Frames are counted from this thread's first one; the signed 32-bit step
    // keeps the count right across the wrap of the driver's sequence numbers. A
    // repeated or backwards sequence number is still the next frame: the count
    // only grows, and only a gap loses frames.
    const std::int32_t step = pass.firstSeen ? static_cast<std::int32_t>(buf.sequence - pass.previousSequence) : 1;
    const std::int64_t frameCount = pass.previousCount + std::max<std::int32_t>(step, 1);
    m_totalGrabbedFrames = static_cast<std::uint64_t>(frameCount);
    // Gaps in the driver's sequence numbers count as lost frames.
    if (frameCount > pass.previousCount + 1) {
        AddLostFrames(frameCount - pass.previousCount - 1);
    }
    pass.previousCount = frameCount;
    pass.previousSequence = buf.sequence;
    pass.firstSeen = true;
    return frameCount;
}

bool StreamGrabber::Fill(GrabPass& pass, const v4l2_buffer& buf, std::int64_t frameCount) {
    std::shared_ptr<GrabBuffer> target;
    {
        auto lock = LockDevice();
        if (!m_inQueue.empty()) {
            target = m_inQueue.front();
            m_inQueue.pop_front();
            target->queued = false;
        }
    }
    if (!target) {
        ++pass.dropped;
        AddLostFrames(1);
        CAPTURE_TRACE(4, "inQueue is empty, discard buffer %d. Total %ld dropped frames", static_cast<int>(buf.index),
                      static_cast<long>(pass.dropped));
        return false;
    }
    const Buffer& driverBuffer = *m_driverBuffers[buf.index];
    const std::size_t used = buf.bytesused;
    if (used != driverBuffer.length) {
        CAPTURE_TRACE(3, "Got unexpected buffer size %d. Expected: %zu bytes", static_cast<int>(used),
                      driverBuffer.length);
    }
    // Bounded by the consumer's buffer, the bytes the driver reports and the
    // driver buffer itself: a driver that over-reports is not read past.
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>({target->size, static_cast<std::uint64_t>(used), driverBuffer.length}));
    if (count > 0 && target->data != nullptr) {
        std::memcpy(target->data, driverBuffer.start, count);
    }
    GrabResult result = MakeResult(*target);
    const bool error = (buf.flags & V4L2_BUF_FLAG_ERROR) != 0;
    result.frameId = error ? GrabResult::kNoFrameId : static_cast<std::uint64_t>(frameCount);
    result.timestamp = (static_cast<std::uint64_t>(buf.timestamp.tv_sec) * 1000000u +
                        static_cast<std::uint64_t>(buf.timestamp.tv_usec)) *
                       1000u;
    result.filled = count;
    // Only the bytes the driver wrote for this frame count: a short frame
    // leaves older data behind them.
    result.status = error ? GrabResult::kDriverError : used < m_imageSize ? GrabResult::kIncomplete : GrabResult::kGood;
    auto lock = LockDevice();
    m_outQueue.push_back(result);
    return true;
}

bool StreamGrabber::Requeue(GrabPass& pass, std::uint32_t index) {
    pass.held.push_back(index);
    return RequeueHeld(pass);
}

bool StreamGrabber::RequeueHeld(GrabPass& pass) {
    while (!pass.held.empty() && Running()) {
        const std::uint32_t index = pass.held.front();
        if (QueueDriverBuffer(index) == -1) {
            int err = errno;
            CAPTURE_TRACE(2, "Failed to requeue buffer %d. (%d %s", static_cast<int>(index), err, strerror(err));
            return Refused(pass.requeueRefusals, "VIDIOC_QBUF", err);
        }
        pass.held.erase(pass.held.begin());
        pass.requeueRefusals = 0;
    }
    return true;
}

void StreamGrabber::Report(bool filed) {
    if (!filed) {
        return;
    }
    if (IBufferAvailable* listener = m_listener.load()) {
        listener->OnBufferAvailable();
    }
}

bool StreamGrabber::Refused(int& refusals, const char* request, int err) {
    if (++refusals < kMaxConsecutiveRefusals) {
        return true;
    }
    FailCapture(std::string(request) + ": " + strerror(err));
    return false;
}

void StreamGrabber::FailCapture(const std::string& cause) {
    {
        auto lock = LockDevice();
        // A finish under way ends the capture anyway, and forgets any failure.
        if (!m_armed.load()) {
            return;
        }
        m_captureFailure = cause;
        m_captureFailed = true;
    }
    CAPTURE_TRACE(2, "Capture failed (%s): no more frames until the capture starts again", cause.c_str());
    if (IBufferAvailable* listener = m_listener.load()) {
        listener->OnBufferAvailable();
    }
}

std::string StreamGrabber::CaptureFailure() const {
    auto lock = LockDevice();
    return m_captureFailure;
}

}  // namespace V4lX
