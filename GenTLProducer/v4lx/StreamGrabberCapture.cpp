// Capture engine: consumer buffers, results, capture start and finish.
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

// poll is retried on EINTR; a timeout of 0 only checks. A poll error, a timeout or no POLLIN
// answers false.
bool StreamGrabber::ByteReady(int fd, int timeoutMs) {
    pollfd pfd{fd, POLLIN, 0};
    int n;
    do {
        n = poll(&pfd, 1, timeoutMs);
    } while (n == -1 && errno == EINTR);
    return n > 0 && (pfd.revents & POLLIN);
}

// Image settings come from the current atomics, the rest from the consumer buffer; the status is
// set by the caller, as FlushInputQueue sets kCancelled.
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
    // Checked under the lock; a null id gets kStatusInvalidArgument and spends no id.
    if (id == nullptr) {
        return kStatusInvalidArgument;
    }
    auto buffer = std::make_shared<GrabBuffer>();
    buffer->data = data;
    buffer->size = size;
    // Ids grow by one per announcement, so the same memory announced twice gets two ids.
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
    // The context is replaced at each queueing and travels into the buffer's result.
    it->second->context = context;
    it->second->queued = true;
    // Pushed at the back; the oldest queued buffer is taken first.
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
    // data may be null when the caller does not need the pointer back.
    if (data != nullptr) {
        *data = it->second->data;
    }
    m_buffers.erase(it);
    return kStatusOk;
}

std::uint32_t StreamGrabber::RetrieveResult(GrabResult* result, std::uint64_t* remaining) {
    // Checked before locking, so a null result needs no device mutex.
    if (result == nullptr) {
        return kStatusInvalidArgument;
    }
    auto lock = LockDevice();
    if (m_outQueue.empty()) {
        return kStatusNoResult;
    }
    *result = m_outQueue.front();
    // Results come out oldest first; remaining counts those left after this one.
    m_outQueue.pop_front();
    if (remaining != nullptr) {
        *remaining = m_outQueue.size();
    }
    return kStatusOk;
}

std::uint32_t StreamGrabber::FlushInputQueue() {
    auto lock = LockDevice();
    while (!m_inQueue.empty()) {
        // Each queued buffer leaves the queue unfilled and comes back as a cancelled result; the
        // listener is told once per buffer. The mutex is recursive, so finishCapturing can call
        // this while holding it.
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
    // Every buffer is tried even after a refusal; one refusal makes the whole answer
    // kStatusFailed.
    for (std::size_t i = 0; i < m_driverBuffers.size(); ++i) {
        CAPTURE_TRACE(5, "%s: VIDIOC_QBUF index=%d", "queueBuffers_io_mmap", static_cast<int>(i));
        if (QueueDriverBuffer(static_cast<std::uint32_t>(i)) == -1) {
            int err = errno;
            CAPTURE_TRACE(2, "Failed to queue buffer. (%d %s)", err, strerror(err));
            result = kStatusFailed;
        }
    }
    return result;
}

int StreamGrabber::QueueDriverBuffer(std::uint32_t index) {
    v4l2_buffer buf{};
    buf.index = index;
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    return xioctl(VIDIOC_QBUF, &buf);
}

void StreamGrabber::DrainWakePipe() {
    char byte;
    // Reads at most one byte, which is all WakeGrabThread leaves; on an empty pipe the
    // non-blocking read end fails with EAGAIN and the loop ends.
    while (read(m_wakePipe[0], &byte, 1) == -1 && errno == EINTR) {
    }
}

void StreamGrabber::WakeGrabThread() {
    // A pending byte already wakes the thread, so at most one byte sits in the pipe. Without a
    // pipe nothing is written.
    if (m_wakePipe[0] == -1 || ByteReady(m_wakePipe[0], 0)) {
        return;
    }
    const char zero = 0;
    while (write(m_wakePipe[1], &zero, 1) == -1 && errno == EINTR) {
    }
}

std::uint32_t StreamGrabber::startCapturing() {
    // Needs an open node, a PrepareCapture that armed it, and no grab thread from an earlier
    // capture still joinable.
    if (m_fd.load() == -1 || !m_armed.load() || m_grabThread.joinable()) {
        return kStatusWrongState;
    }
    if (m_wakePipe[0] == -1) {
        CAPTURE_TRACE(2, "Failed to start grab loop thread: no wake pipe");
        return kStatusFailed;
    }
    // The driver buffers are queued before the grab thread starts and before streaming is switched
    // on.
    std::uint32_t status = queueBuffers_io_mmap();
    if (status != kStatusOk) {
        return status;
    }
    // Drops a wake byte left from before, so the new grab thread does not see a stale wake-up.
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
    // Set only once the driver granted VIDIOC_STREAMON.
    m_streamOn = true;
    return kStatusOk;
}

std::uint32_t StreamGrabber::finishCapturing() {
    if (m_fd.load() == -1 || !m_armed.load()) {
        return kStatusWrongState;
    }
    // The exchange lets only one of two concurrent finishes disarm; the other gets
    // kStatusWrongState.
    if (!(m_ensureEvenFrames ? BeginEvenFrameFinish() : m_armed.exchange(false))) {
        return kStatusWrongState;
    }
    std::uint32_t result = kStatusOk;
    {
        // A reset device still streams until told; a gone one streams no more,
        // and its refusal is no failure of the stop.
        auto lock = LockDevice();
        result = StreamOff("finishCapturing");
        if (m_deviceLost.load() && !m_streamOn.load()) {
            result = kStatusOk;
        }
    }
    // m_armed is already cleared, so the woken grab thread finds it no longer runs; the join waits
    // for it with the device mutex released.
    WakeGrabThread();
    if (m_grabThread.joinable()) {
        m_grabThread.join();
    }
    auto lock = LockDevice();
    // Clears this capture's failure so the next capture starts without it.
    m_captureFailed = false;
    m_captureFailure.clear();
    FlushInputQueue();
    // Buffers the driver still streams into cannot be freed; a refused release
    // leaves them with the driver. Either is for the caller to retry.
    const std::uint32_t released = m_streamOn.load() ? kStatusOk : ReleaseBuffers();
    // A stop failure outranks a release failure.
    return result != kStatusOk ? result : released;
}

bool StreamGrabber::MarkDeviceLost(const char* cause) {
    // The exchange makes only the first call act, whichever thread calls.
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
    // errno is saved because strerror and the listeners may change it, and xioctl's callers read
    // errno after the request.
    const int saved = errno;
    if (MarkDeviceLost(strerror(err))) {
        if (IDeviceLost* listener = m_deviceLostListener.load()) {
            listener->OnDeviceLost();
        }
    }
    errno = saved;
}

}  // namespace V4lX
