// Capture engine: consumer buffers, results, capture start and finish, grab thread.
#include <linux/videodev2.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "v4lx/CaptureTrace.h"
#include "v4lx/StreamGrabber.h"

namespace V4lX {

namespace {

// Pause of the grab thread after a failed wait or dequeue, so that a persistent
// failure neither burns a core nor floods the trace. The wake pipe ends it early.
constexpr int kErrorBackoffMs = 20;

bool ByteReady(int fd, int timeoutMs) {
    pollfd pfd{fd, POLLIN, 0};
    int n;
    do {
        n = poll(&pfd, 1, timeoutMs);
    } while (n == -1 && errno == EINTR);
    return n > 0 && (pfd.revents & POLLIN);
}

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

GrabResult StreamGrabber::MakeResult(const GrabBuffer& buffer) const {
    GrabResult r;
    r.pixelFormat = m_pixelFormat;
    r.width = m_width;
    r.height = m_height;
    r.offsetX = m_offsetX;
    r.offsetY = m_offsetY;
    r.size = buffer.size;
    r.bufferId = buffer.id;
    r.data = buffer.data;
    r.context = buffer.context;
    return r;
}

std::uint32_t StreamGrabber::AnnounceBuffer(void* data, std::uint64_t size, std::uint64_t* id) {
    auto lock = LockDevice();
    if (id == nullptr) {
        return kStatusInvalidArgument;
    }
    auto buffer = std::make_shared<GrabBuffer>();
    buffer->data = data;
    buffer->size = size;
    buffer->id = m_nextBufferId++;
    m_buffers[buffer->id] = buffer;
    *id = buffer->id;
    return kStatusOk;
}

std::uint32_t StreamGrabber::QueueBuffer(std::uint64_t id, void* context) {
    auto lock = LockDevice();
    auto it = m_buffers.find(id);
    if (it == m_buffers.end()) {
        return kStatusInvalidArgument;
    }
    it->second->context = context;
    it->second->queued = true;
    m_inQueue.push_back(it->second);
    return kStatusOk;
}

std::uint32_t StreamGrabber::RevokeBuffer(std::uint64_t id, void** data) {
    auto lock = LockDevice();
    auto it = m_buffers.find(id);
    if (it == m_buffers.end()) {
        return kStatusInvalidArgument;
    }
    // A queued buffer may be filled by the grab thread at any moment: it stays
    // known and queued, and the caller keeps its memory until it comes back.
    if (it->second->queued) {
        return kStatusWrongState;
    }
    if (data != nullptr) {
        *data = it->second->data;
    }
    m_buffers.erase(it);
    return kStatusOk;
}

std::uint32_t StreamGrabber::RetrieveResult(GrabResult* result, std::uint64_t* remaining) {
    if (result == nullptr) {
        return kStatusInvalidArgument;
    }
    auto lock = LockDevice();
    if (m_outQueue.empty()) {
        return kStatusNoResult;
    }
    *result = m_outQueue.front();
    m_outQueue.pop_front();
    if (remaining != nullptr) {
        *remaining = m_outQueue.size();
    }
    return kStatusOk;
}

std::uint32_t StreamGrabber::FlushInputQueue() {
    auto lock = LockDevice();
    while (!m_inQueue.empty()) {
        std::shared_ptr<GrabBuffer> buffer = m_inQueue.front();
        m_inQueue.pop_front();
        buffer->queued = false;
        GrabResult r = MakeResult(*buffer);
        r.status = GrabResult::kCancelled;
        m_outQueue.push_back(r);
        if (IBufferAvailable* listener = m_listener.load()) {
            listener->OnBufferAvailable();
        }
    }
    return kStatusOk;
}

std::uint32_t StreamGrabber::queueBuffers_io_mmap() {
    std::uint32_t result = kStatusOk;
    for (std::size_t i = 0; i < m_driverBuffers.size(); ++i) {
        CAPTURE_TRACE(5, "%s: VIDIOC_QBUF index=%d", "queueBuffers_io_mmap", static_cast<int>(i));
        v4l2_buffer buf{};
        buf.index = static_cast<std::uint32_t>(i);
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (xioctl(VIDIOC_QBUF, &buf) == -1) {
            int err = errno;
            CAPTURE_TRACE(2, "Failed to queue buffer. (%d %s)", err, strerror(err));
            result = kStatusFailed;
        }
    }
    return result;
}

void StreamGrabber::DrainWakePipe() {
    char byte;
    while (read(m_wakePipe[0], &byte, 1) == -1 && errno == EINTR) {
    }
}

void StreamGrabber::WakeGrabThread() {
    if (m_wakePipe[0] == -1 || ByteReady(m_wakePipe[0], 0)) {
        return;
    }
    const char zero = 0;
    while (write(m_wakePipe[1], &zero, 1) == -1 && errno == EINTR) {
    }
}

std::uint32_t StreamGrabber::startCapturing() {
    if (m_fd.load() == -1 || !m_armed.load() || m_grabThread.joinable()) {
        return kStatusWrongState;
    }
    if (m_wakePipe[0] == -1) {
        CAPTURE_TRACE(2, "Failed to start grab loop thread: no wake pipe");
        return kStatusFailed;
    }
    std::uint32_t status = queueBuffers_io_mmap();
    if (status != kStatusOk) {
        return status;
    }
    DrainWakePipe();
    try {
        m_grabThread = std::thread(&StreamGrabber::GrabLoop, this);
    } catch (const std::exception& e) {
        CAPTURE_TRACE(2, "Failed to start grab loop thread: %s", e.what());
        return kStatusFailed;
    } catch (...) {
        CAPTURE_TRACE(2, "Failed to start grab loop thread");
        return kStatusFailed;
    }
    CAPTURE_TRACE(5, "%s: VIDIOC_STREAMON", "startCapturing");
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(VIDIOC_STREAMON, &type) == -1) {
        int err = errno;
        CAPTURE_TRACE(2, "Failed to start stream. (%d %s)", err, strerror(err));
        return kStatusFailed;
    }
    return kStatusOk;
}

std::uint32_t StreamGrabber::finishCapturing() {
    if (m_fd.load() == -1 || !m_armed.load()) {
        return kStatusWrongState;
    }
    if (!(m_ensureEvenFrames ? BeginEvenFrameFinish() : m_armed.exchange(false))) {
        return kStatusWrongState;
    }
    std::uint32_t result = kStatusOk;
    {
        auto lock = LockDevice();
        CAPTURE_TRACE(5, "%s: VIDIOC_STREAMOFF", "finishCapturing");
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // A reset device still streams until told; a gone one streams no more,
        // and its refusal is no failure of the stop.
        if (xioctl(VIDIOC_STREAMOFF, &type) == -1 && !m_deviceLost.load()) {
            int err = errno;
            CAPTURE_TRACE(2, "Failed to turn off stream. (%d %s)", err, strerror(err));
            result = kStatusRequestFailed;
        }
    }
    WakeGrabThread();
    if (m_grabThread.joinable()) {
        m_grabThread.join();
    }
    auto lock = LockDevice();
    FlushInputQueue();
    ReleaseBuffers();
    return result;
}

bool StreamGrabber::MarkDeviceLost(const char* cause) {
    if (m_deviceLost.exchange(true)) {
        return false;
    }
    CAPTURE_TRACE(2, "Capture device lost (%s): no more frames", cause);
    // A grab thread waiting for the next frame ends as at a finish.
    WakeGrabThread();
    // Under the device mutex, as the stream lets go of the engine under it: a
    // stream that closes meanwhile is told before it goes, or not at all.
    auto lock = LockDevice();
    if (IBufferAvailable* listener = m_listener.load()) {
        listener->OnBufferAvailable();
    }
    return true;
}

void StreamGrabber::ReportDeviceLoss(int err) {
    const int saved = errno;
    if (MarkDeviceLost(strerror(err))) {
        if (IDeviceLost* listener = m_deviceLostListener.load()) {
            listener->OnDeviceLost();
        }
    }
    errno = saved;
}

void StreamGrabber::GrabLoop() {
    m_totalGrabbedFrames = 0;
    bool firstSeen = false;
    std::int64_t previousCount = 0;
    std::uint32_t previousSequence = 0;
    std::int64_t dropped = 0;
    int emptyDequeues = 0;
    ErrorState errorState;
    const auto backOff = [this] { ByteReady(m_wakePipe[0], kErrorBackoffMs); };

    for (;;) {
        if (m_fd.load() == -1 || !m_armed.load()) {
            return;
        }
        pollfd fds[2];
        {
            auto lock = LockDevice();
            fds[0] = pollfd{m_fd.load(), POLLIN, 0};
            fds[1] = pollfd{m_wakePipe[0], POLLIN, 0};
        }
        int n;
        do {
            n = poll(fds, 2, -1);
        } while (n == -1 && errno == EINTR);
        if (n == -1) {
            int err = errno;
            if (errorState.Enter(kWaitFailed, err)) {
                CAPTURE_TRACE(2, "poll failed (%d, %s)", err, strerror(err));
            }
        }
        // A byte in the wake pipe ends the thread (the poll result already tells).
        if (n > 0 ? (fds[1].revents & POLLIN) != 0 : ByteReady(m_wakePipe[0], 0)) {
            return;
        }
        if (n == -1) {
            backOff();
            continue;
        }
        if (n == 0 || !(fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL))) {
            continue;
        }
        // A V4L2 node hangs up once its device is gone (unplugged, driver unbound).
        if (fds[0].revents & POLLHUP) {
            ReportDeviceLoss(ENODEV);
            return;
        }

        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (xioctl(VIDIOC_DQBUF, &buf) == -1) {
            int err = errno;
            // No device (ENODEV), or its last buffer was handed out (EPIPE): no
            // frame will come any more, and retrying would only spin.
            if (err == ENODEV || err == EPIPE) {
                ReportDeviceLoss(err);
                return;
            }
            if (err == EAGAIN) {
                // Readiness without a frame once is harmless; again and again it
                // would spin, so the thread pauses from the second time on.
                if (++emptyDequeues > 1) {
                    backOff();
                }
                continue;
            }
            if (errorState.Enter(kDequeueFailed, err)) {
                if (err == EINVAL) {
                    CAPTURE_TRACE(5, "VIDIOC_DQBUF failed (%d, %s)", err, strerror(err));
                } else {
                    CAPTURE_TRACE(2, "VIDIOC_DQBUF failed (%d, %s)", err, strerror(err));
                }
            }
            backOff();
            continue;
        }
        emptyDequeues = 0;
        errorState.Clear();

        if (buf.index >= m_driverBuffers.size()) {
            CAPTURE_TRACE(2, "Got unexpected buffer index %d. Working with %d buffers only. Bailing out",
                          static_cast<int>(buf.index), static_cast<int>(m_driverBuffers.size()));
            return;
        }
        // Frames are counted from this thread's first one; the signed 32-bit step
        // keeps the count right across the wrap of the driver's sequence numbers. A
        // repeated or backwards sequence number is still the next frame: the count
        // only grows, and only a gap loses frames.
        const std::int32_t step = firstSeen ? static_cast<std::int32_t>(buf.sequence - previousSequence) : 1;
        const std::int64_t frameCount = previousCount + std::max<std::int32_t>(step, 1);
        m_totalGrabbedFrames = static_cast<std::uint64_t>(frameCount);
        if (m_fd.load() == -1 || !m_armed.load()) {
            return;
        }

        std::shared_ptr<GrabBuffer> target;
        {
            auto lock = LockDevice();
            if (!m_inQueue.empty()) {
                target = m_inQueue.front();
                m_inQueue.pop_front();
                target->queued = false;
            }
        }
        bool filed = false;
        if (!target) {
            ++dropped;
            AddLostFrames(1);
            CAPTURE_TRACE(4, "inQueue is empty, discard buffer %d. Total %ld dropped frames",
                          static_cast<int>(buf.index), static_cast<long>(dropped));
        } else {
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
            result.status = error                ? GrabResult::kDriverError
                            : used < m_imageSize ? GrabResult::kIncomplete
                                                 : GrabResult::kGood;
            {
                auto lock = LockDevice();
                m_outQueue.push_back(result);
            }
            filed = true;
        }
        // Gaps in the driver's sequence numbers count as lost frames.
        if (frameCount > previousCount + 1) {
            AddLostFrames(frameCount - previousCount - 1);
        }

        if (m_fd.load() != -1 && m_armed.load() && xioctl(VIDIOC_QBUF, &buf) == -1) {
            int err = errno;
            CAPTURE_TRACE(2, "Failed to requeue buffer %d. (%d %s", static_cast<int>(buf.index), err, strerror(err));
        }
        previousCount = frameCount;
        previousSequence = buf.sequence;
        firstSeen = true;
        if (filed) {
            if (IBufferAvailable* listener = m_listener.load()) {
                listener->OnBufferAvailable();
            }
        }
    }
}

}  // namespace V4lX
