// Streaming half of a simulated capture node.
#include "simcam/Streaming.h"

#include <linux/videodev2.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "simcam/StreamPattern.h"

namespace simcam {

namespace {

constexpr std::uint32_t kMaxWidth = 8192;
constexpr std::uint32_t kMaxHeight = 8192;
// Buffer offsets handed to the application are multiples of this size.
constexpr std::size_t kPageSize = 4096;

// Bits per pixel of the formats the node offers; 0 for formats it does not.
std::uint32_t BitsPerPixel(std::uint32_t pixelFormat) {
    switch (pixelFormat) {
        case V4L2_PIX_FMT_SBGGR8:
            return 8;
        case V4L2_PIX_FMT_Y10BPACK:
        case V4L2_PIX_FMT_SBGGR10P:
            return 10;
        case V4L2_PIX_FMT_SBGGR12P:
            return 12;
        case V4L2_PIX_FMT_SBGGR10:
        case V4L2_PIX_FMT_SBGGR12:
        case V4L2_PIX_FMT_SBGGR16:
        case V4L2_PIX_FMT_YUYV:
        case V4L2_PIX_FMT_UYVY:
            return 16;
        case V4L2_PIX_FMT_RGB24:
            return 24;
        default:
            return 0;
    }
}

bool IsCaptureType(const void* arg) {
    // The argument of STREAMON and STREAMOFF is the buffer type, read here as a 32-bit value.
    return *static_cast<const std::uint32_t*>(arg) == V4L2_BUF_TYPE_VIDEO_CAPTURE;
}

// The capture format that carries an ISP output format unchanged (all of them
// whole bytes per pixel); 0 for none.
std::uint32_t CaptureFormatOf(std::uint16_t ispFormat) {
    // Only unpacked capture formats appear here, so FillBufferLocked gets whole bytes per pixel by
    // dividing by 8. An unknown ISP format gives 0, which never equals the capture format, so the
    // frame is flagged as an error.
    switch (ispFormat) {
        case IspFormats::kRaw8:
            return V4L2_PIX_FMT_SBGGR8;
        case IspFormats::kRaw10:
            return V4L2_PIX_FMT_SBGGR10;
        case IspFormats::kRaw12:
            return V4L2_PIX_FMT_SBGGR12;
        case IspFormats::kUyvy:
            return V4L2_PIX_FMT_UYVY;
        default:
            return 0;
    }
}

}  // namespace

StreamingNode::StreamingNode(IspSource isp) : m_isp(std::move(isp)) {
    // The rate is taken only when strtod parsed a number that is not negative; "abc" or "-5"
    // leaves the default. A rate of 0 makes FrameLoop idle.
    if (const char* rate = std::getenv("SIMCAM_FRAME_RATE")) {
        char* end = nullptr;
        const double value = std::strtod(rate, &end);
        if (end != rate && value >= 0) {
            m_config.framesPerSecond = value;
        }
    }
    if (const char* render = std::getenv("SIMCAM_RENDER")) {
        // Any value other than "0" turns rendering on.
        m_config.render = std::strcmp(render, "0") != 0;
    }
    // Starts as UYVY at two bytes per pixel, sized from the default width and height.
    m_pixelFormat = V4L2_PIX_FMT_UYVY;
    m_bytesPerLine = m_width * 2;
    m_sizeImage = m_bytesPerLine * m_height;
}

StreamingNode::~StreamingNode() {
    // Joins the frame thread and frees the buffers before the members go away.
    Shutdown();
}

void StreamingNode::OnClose(int fd) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Only closing the descriptor that owns the buffers stops the stream; closing another
    // descriptor on the node leaves it running.
    if (fd == m_ownerFd) {
        StopLocked(lock);
        FreeBuffers();
    }
}

void StreamingNode::Shutdown() {
    std::unique_lock<std::mutex> lock(m_mutex);
    StopLocked(lock);
    FreeBuffers();
}

void StreamingNode::SetConfig(const StreamConfig& config) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config = config;
    // The notify wakes a FrameLoop idling at a zero rate. A loop already waiting for its next
    // frame keeps that deadline, because its wait ends early only on stop.
    m_nextSequence = config.firstSequence;
    m_wake.notify_all();
}

void StreamingNode::SetFaults(const StreamFaults& faults) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
}

StreamFaults StreamingNode::GetFaults() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
}

StreamStats StreamingNode::GetStats() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return StatsLocked();
}

bool StreamingNode::WaitForStats(const std::function<bool(const StreamStats&)>& done,
                                 std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked at once and after each m_statsChanged notify; false means the
    // timeout passed and done still returns false.
    return m_statsChanged.wait_for(lock, timeout, [&] { return done(StatsLocked()); });
}

std::vector<FrameEmission> StreamingNode::GetEmissions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_emissions.Copy();
}

StreamStats StreamingNode::StatsLocked() {
    // Buffer counts and the streaming flag come from live state when read; the other fields are
    // counters kept in m_stats.
    StreamStats stats = m_stats;
    stats.buffers = static_cast<std::uint32_t>(m_buffers.size());
    stats.queued = static_cast<std::uint32_t>(m_queued.size());
    stats.streaming = m_streaming;
    return stats;
}

// A negative count injects the fault on every call, a positive one counts down, and 0 injects
// none. With 2, the first two calls return true and the third returns false.
bool StreamingNode::ConsumeFault(int& remaining) {
    if (remaining == 0) {
        return false;
    }
    if (remaining > 0) {
        --remaining;
    }
    return true;
}

bool StreamingNode::OwnedByOther(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // With no owner (-1), any descriptor may proceed.
    return m_ownerFd != -1 && m_ownerFd != fd;
}

int StreamingNode::Ioctl(int fd, unsigned long request, void* arg) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An eintrRequest of 0 applies to every request. Injected faults come before argument and
        // ownership checks, so they hit any request, even one with a null argument.
        if ((m_faults.eintrRequest == 0 || m_faults.eintrRequest == request) && ConsumeFault(m_faults.eintrCount)) {
            errno = EINTR;
            return -1;
        }
        if (request == m_faults.failRequest && m_faults.failErrno != 0) {
            // failSkip lets that many matching requests succeed before failCount starts. With skip
            // 1 and count 1, the second call fails and the third succeeds.
            if (m_faults.failSkip > 0) {
                --m_faults.failSkip;
            } else if (ConsumeFault(m_faults.failCount)) {
                errno = m_faults.failErrno;
                return -1;
            }
        }
    }
    if (arg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    switch (request) {
        // Buffer and stream requests from a descriptor other than the buffer owner get EBUSY.
        // REQBUFS makes its own check, and format and capability queries are open to every
        // descriptor. Each handler below takes m_mutex itself.
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF:
        case VIDIOC_DQBUF:
        case VIDIOC_STREAMON:
        case VIDIOC_STREAMOFF:
            if (OwnedByOther(fd)) {
                errno = EBUSY;
                return -1;
            }
            break;
        default:
            break;
    }
    switch (request) {
        case VIDIOC_QUERYCAP:
            return QueryCap(arg);
        case VIDIOC_G_FMT:
            return GetFormat(arg);
        case VIDIOC_S_FMT:
            return SetFormat(arg);
        case VIDIOC_REQBUFS:
            return RequestBuffers(fd, arg);
        case VIDIOC_QUERYBUF:
            return QueryBuffer(arg);
        case VIDIOC_QBUF:
            return QueueBuffer(arg);
        case VIDIOC_DQBUF:
            return DequeueBuffer(arg);
        case VIDIOC_STREAMON:
            return StreamOn(arg);
        case VIDIOC_STREAMOFF:
            return StreamOff(arg);
        default:
            errno = ENOTTY;
            return -1;
    }
}

int StreamingNode::QueryCap(void* arg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_faults.querycapErrno != 0) {
        errno = m_faults.querycapErrno;
        return -1;
    }
    auto* cap = static_cast<v4l2_capability*>(arg);
    std::memset(cap, 0, sizeof(*cap));
    std::strncpy(reinterpret_cast<char*>(cap->driver), "simcam", sizeof(cap->driver) - 1);
    std::strncpy(reinterpret_cast<char*>(cap->card), "Simulated CSI-2 camera", sizeof(cap->card) - 1);
    std::strncpy(reinterpret_cast<char*>(cap->bus_info), "platform:simcam", sizeof(cap->bus_info) - 1);
    cap->version = 0x00050A00;
    // A nonzero capabilities fault replaces the usual capture and streaming bits;
    // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled.
    cap->device_caps = m_faults.capabilities ? m_faults.capabilities : V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
    return 0;
}

int StreamingNode::GetFormat(void* arg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* fmt = static_cast<v4l2_format*>(arg);
    if (fmt->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) {
        errno = EINVAL;
        return -1;
    }
    // Clears the whole union so that fields not set below read as zero.
    std::memset(&fmt->fmt, 0, sizeof(fmt->fmt));
    v4l2_pix_format& pix = fmt->fmt.pix;
    pix.width = m_width;
    pix.height = m_height;
    pix.pixelformat = m_pixelFormat;
    pix.field = V4L2_FIELD_NONE;
    pix.bytesperline = m_bytesPerLine;
    pix.sizeimage = m_sizeImage;
    pix.colorspace = V4L2_COLORSPACE_RAW;
    return 0;
}

int StreamingNode::SetFormat(void* arg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* fmt = static_cast<v4l2_format*>(arg);
    if (fmt->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || m_faults.refuseFormat) {
        errno = EINVAL;
        return -1;
    }
    // Buffer lengths were computed from m_sizeImage, so the format cannot change while buffers
    // exist or a stream runs. The formatBusy fault acts the same way until StreamOff clears it.
    if (m_streaming || !m_buffers.empty() || m_faults.formatBusy) {
        errno = EBUSY;
        return -1;
    }
    v4l2_pix_format& pix = fmt->fmt.pix;
    // Like a driver: unknown formats become the current one, sizes are clamped,
    // and the line length and image size follow from what was granted.
    if (BitsPerPixel(pix.pixelformat) == 0) {
        pix.pixelformat = m_pixelFormat;
    }
    const std::uint32_t bits = BitsPerPixel(pix.pixelformat);
    pix.width = std::min(std::max(pix.width, 1u), kMaxWidth);
    std::int64_t height = static_cast<std::int64_t>(std::min(std::max(pix.height, 1u), kMaxHeight));
    // The delta is applied in 64 bits and floored at 1, so a request of 480 with a delta of -8 is
    // granted 472, and a request of 1 with a delta of -5 stays 1.
    height = std::max<std::int64_t>(1, height + m_faults.grantHeightDelta);
    pix.height = static_cast<std::uint32_t>(height);
    pix.field = V4L2_FIELD_NONE;
    // Rounds bits up to whole bytes: SBGGR10P at width 3 gives (30 + 7) / 8 = 4 bytes per line.
    // Lines have no padding.
    pix.bytesperline = (pix.width * bits + 7) / 8;
    pix.sizeimage = pix.bytesperline * pix.height;
    m_width = pix.width;
    m_height = pix.height;
    m_pixelFormat = pix.pixelformat;
    m_bytesPerLine = pix.bytesperline;
    m_sizeImage = pix.sizeimage;
    return 0;
}

void StreamingNode::FreeBuffers() {
    // Callers hold m_mutex. SignalReadable runs before m_ownerFd is reset, since it does nothing
    // without an owner.
    for (MmapBuffer& b : m_buffers) {
        if (b.data != nullptr) {
            munmap(b.data, b.length);
        }
        if (b.memfd != -1) {
            close(b.memfd);
        }
    }
    m_buffers.clear();
    m_queued.clear();
    m_done.clear();
    SignalReadable(false);
    m_ownerFd = -1;
}

int StreamingNode::RequestBuffers(int fd, void* arg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* req = static_cast<v4l2_requestbuffers*>(arg);
    if (req->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || req->memory != V4L2_MEMORY_MMAP) {
        errno = EINVAL;
        return -1;
    }
    // The owner may request again, which frees its old buffers first. A count of 0 frees them and
    // releases ownership.
    if (m_streaming || (m_ownerFd != -1 && m_ownerFd != fd)) {
        errno = EBUSY;
        return -1;
    }
    FreeBuffers();
    m_ownerFd = req->count > 0 ? fd : -1;
    // The maxBuffers fault caps the count, and the granted count is written back to the caller.
    const std::uint32_t count = std::min(req->count, m_faults.maxBuffers);
    // Offsets are page-aligned cookies, one stride per buffer.
    const std::size_t stride = (m_sizeImage + kPageSize - 1) / kPageSize * kPageSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        MmapBuffer b;
        b.length = m_sizeImage;
        b.offset = static_cast<std::uint32_t>(i * stride);
        b.memfd = memfd_create("simcam-buffer", MFD_CLOEXEC);
        // A failure frees every buffer made so far, and also clears ownership through FreeBuffers.
        // The errno of the failing call is kept across the cleanup.
        if (b.memfd == -1 || ftruncate(b.memfd, static_cast<off_t>(b.length)) != 0) {
            int err = errno;
            if (b.memfd != -1) {
                close(b.memfd);
            }
            FreeBuffers();
            errno = err;
            return -1;
        }
        // This mapping is the one frames are rendered into. Mmap gives the application its own
        // shared mapping of the same memfd, so both see the same pages.
        b.data = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, b.memfd, 0);
        if (b.data == MAP_FAILED) {
            int err = errno;
            b.data = nullptr;
            close(b.memfd);
            FreeBuffers();
            errno = err;
            return -1;
        }
        // A driver's buffers are backed by memory from the start: touch every
        // page now, so that frames do not pay for first-use page faults.
        std::memset(b.data, 0, b.length);
        m_buffers.push_back(b);
    }
    req->count = count;
    return 0;
}

int StreamingNode::QueryBuffer(void* arg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* buf = static_cast<v4l2_buffer*>(arg);
    if (buf->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buf->index >= m_buffers.size()) {
        errno = EINVAL;
        return -1;
    }
    const MmapBuffer& b = m_buffers[buf->index];
    buf->memory = V4L2_MEMORY_MMAP;
    buf->length = static_cast<std::uint32_t>(b.length);
    buf->m.offset = b.offset;
    buf->flags = V4L2_BUF_FLAG_MAPPED | (b.queued ? V4L2_BUF_FLAG_QUEUED : 0) | (b.done ? V4L2_BUF_FLAG_DONE : 0);
    return 0;
}

void* StreamingNode::Mmap(void* addr, std::size_t length, int prot, int flags, off_t offset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = 0; i < m_buffers.size(); ++i) {
        const MmapBuffer& b = m_buffers[i];
        // The offset is only a cookie that selects the buffer; the memfd itself is mapped from
        // offset 0.
        if (static_cast<off_t>(b.offset) == offset) {
            // mmapErrorAt names the buffer index whose mapping fails with ENOMEM.
            if (static_cast<int>(i) == m_faults.mmapErrorAt) {
                errno = ENOMEM;
                return MAP_FAILED;
            }
            // A shorter length is allowed. A longer one, or a private mapping, which would not see
            // rendered frames, is refused.
            if (length == 0 || length > b.length || !(flags & MAP_SHARED)) {
                errno = EINVAL;
                return MAP_FAILED;
            }
            // Like a driver's mapping of its buffer memory (remap_pfn_range): every
            // page is mapped at once, and no access to the buffer faults later.
            return mmap(addr, length, prot, flags | MAP_POPULATE, b.memfd, 0);
        }
    }
    errno = EINVAL;
    return MAP_FAILED;
}

int StreamingNode::QueueBuffer(void* arg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* buf = static_cast<v4l2_buffer*>(arg);
    if (buf->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buf->memory != V4L2_MEMORY_MMAP || buf->index >= m_buffers.size()) {
        errno = EINVAL;
        return -1;
    }
    MmapBuffer& b = m_buffers[buf->index];
    // A buffer that is queued, or filled and not yet dequeued, cannot be queued again.
    if (b.queued || b.done) {
        errno = EINVAL;
        return -1;
    }
    b.queued = true;
    m_queued.push_back(buf->index);
    // The queued count is part of the stats, so WaitForStats waiters recheck.
    m_statsChanged.notify_all();
    buf->flags = (buf->flags & ~V4L2_BUF_FLAG_DONE) | V4L2_BUF_FLAG_QUEUED | V4L2_BUF_FLAG_MAPPED;
    return 0;
}

int StreamingNode::DequeueBuffer(void* arg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted before the fault check, so injected failures count as calls too.
    ++m_stats.dqbufCalls;
    auto* buf = static_cast<v4l2_buffer*>(arg);
    // Only injected failures are timed, so minFailedDqbufGap shows how quickly a caller retried.
    // The first failure only records its time.
    if (m_faults.dqbufErrno != 0 && ConsumeFault(m_faults.dqbufErrorCount)) {
        const Clock::time_point now = Clock::now();
        if (m_lastFailedDqbuf != Clock::time_point{}) {
            m_stats.minFailedDqbufGap =
                std::min<std::chrono::nanoseconds>(m_stats.minFailedDqbufGap, now - m_lastFailedDqbuf);
        }
        m_lastFailedDqbuf = now;
        m_statsChanged.notify_all();
        errno = m_faults.dqbufErrno;
        return -1;
    }
    if (buf->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buf->memory != V4L2_MEMORY_MMAP || !m_streaming) {
        errno = EINVAL;
        return -1;
    }
    // Never blocks: with no filled buffer the call returns EAGAIN, and callers wait for
    // readability by polling the eventfd.
    if (m_done.empty()) {
        errno = EAGAIN;
        return -1;
    }
    const std::uint32_t index = m_done.front();
    m_done.pop_front();
    ++m_stats.dequeued;
    m_statsChanged.notify_all();
    MmapBuffer& b = m_buffers[index];
    b.done = false;
    buf->index = index;
    buf->bytesused = b.bytesused;
    buf->length = static_cast<std::uint32_t>(b.length);
    buf->m.offset = b.offset;
    buf->sequence = b.sequence;
    buf->timestamp = b.timestamp;
    buf->field = V4L2_FIELD_NONE;
    buf->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | b.flags;
    // The buffer is handed out all the same: the application owns it, but cannot
    // name it to give it back.
    if (ConsumeFault(m_faults.dqbufBadIndex)) {
        // The index points past the last buffer, so the caller cannot queue that buffer again.
        buf->index = static_cast<std::uint32_t>(m_buffers.size()) + m_faults.badIndexPast;
    }
    // The eventfd stays readable while any filled buffer remains.
    SignalReadable(!m_done.empty());
    return 0;
}

int StreamingNode::StreamOn(void* arg) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!IsCaptureType(arg) || m_buffers.empty()) {
        errno = EINVAL;
        return -1;
    }
    // A second STREAMON succeeds without starting another thread.
    if (m_streaming) {
        return 0;
    }
    m_streaming = true;
    m_stopThread = false;
    // The new thread starts on m_mutex and blocks until this call returns and releases it.
    m_frameThread = std::thread(&StreamingNode::FrameLoop, this);
    return 0;
}

int StreamingNode::StreamOff(void* arg) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!IsCaptureType(arg)) {
        errno = EINVAL;
        return -1;
    }
    ++m_stats.streamOffs;
    // Stream off also ends the formatBusy fault.
    m_faults.formatBusy = false;
    StopLocked(lock);
    return 0;
}

void StreamingNode::StopLocked(std::unique_lock<std::mutex>& lock) {
    m_streaming = false;
    m_stopThread = true;
    m_wake.notify_all();
    if (m_frameThread.joinable()) {
        std::thread thread = std::move(m_frameThread);
        // The lock is released while joining, because the frame thread needs m_mutex to see the
        // stop and exit. Other calls may run in that window.
        lock.unlock();
        thread.join();
        lock.lock();
    }
    // Like a driver: stream off returns every buffer to the application.
    for (MmapBuffer& b : m_buffers) {
        // Runs after the join, so no frame can refill a buffer once it is reset.
        b.queued = b.done = false;
    }
    m_queued.clear();
    m_done.clear();
    SignalReadable(false);
}

void StreamingNode::SignalReadable(bool readable) {
    // Writes or reads only on a change, so repeated calls with true do not keep adding to the
    // counter. Without an owner there is no descriptor to signal.
    if (readable == m_readable || m_ownerFd == -1) {
        return;
    }
    std::uint64_t value = 1;
    ssize_t r;
    do {
        r = readable ? write(m_ownerFd, &value, sizeof value) : read(m_ownerFd, &value, sizeof value);
    } while (r == -1 && errno == EINTR);
    m_readable = readable;
}

void StreamingNode::FillBufferLocked(MmapBuffer& b, const FrameSpec& frame, const IspOutput* isp,
                                     Clock::time_point stamp) {
    // A negative bytesUsed means the whole buffer; any other value is clipped to the buffer
    // length.
    std::size_t written =
        frame.bytesUsed < 0 ? b.length : std::min(b.length, static_cast<std::size_t>(frame.bytesUsed));
    bool error = frame.errorFlag;
    if (isp == nullptr) {
        if (m_config.render) {
            RenderPattern(static_cast<std::uint8_t*>(b.data), written, m_bytesPerLine, frame.sequence);
        }
    } else {
        // The receiver takes what the ISP sends; like a CSI-2 receiver it flags a
        // frame whose size or format is not the capture format's.
        const std::uint32_t sentFormat = CaptureFormatOf(isp->format);
        const std::uint32_t bytesPerPixel = BitsPerPixel(sentFormat) / 8;
        const std::size_t sent = std::size_t{isp->width} * isp->height * bytesPerPixel;
        // For example, an ISP sending 1280x720 UYVY to a capture set to 640x480 flags the frame,
        // and only as many bytes as the ISP sent are written.
        if (isp->width != m_width || isp->height != m_height || sentFormat != m_pixelFormat || sent != m_sizeImage) {
            error = true;
            ++m_stats.framesMismatched;
        }
        written = std::min(written, sent);
        if (m_config.render) {
            RenderIspFrame(static_cast<std::uint8_t*>(b.data), written, *isp, bytesPerPixel, frame.sequence);
        }
    }
    // The extraBytesUsed fault applies only to default-sized frames, and it can make bytesused
    // exceed the buffer length.
    b.bytesused = static_cast<std::uint32_t>(written) + (frame.bytesUsed < 0 ? m_faults.extraBytesUsed : 0);
    b.sequence = frame.sequence;
    b.flags = error ? V4L2_BUF_FLAG_ERROR : 0;
    // Splits microseconds since the clock's epoch into seconds and microseconds: 3500000 gives 3 s
    // and 500000 us.
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(stamp.time_since_epoch()).count();
    b.timestamp.tv_sec = static_cast<time_t>(since / 1000000);
    b.timestamp.tv_usec = static_cast<suseconds_t>(since % 1000000);
}

void StreamingNode::ProduceLocked(const FrameSpec& frame, const IspOutput* isp, Clock::time_point stamp) {
    // The sequence advances even when the frame is dropped, so dropped frames show as gaps in
    // dequeued sequences.
    m_nextSequence = frame.sequence + 1;
    ++m_producedFrames;
    m_statsChanged.notify_all();
    if (m_queued.empty()) {
        ++m_stats.framesDropped;
        return;
    }
    const std::uint32_t index = m_queued.front();
    m_queued.pop_front();
    MmapBuffer& b = m_buffers[index];
    FillBufferLocked(b, frame, isp, stamp);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    FrameEmission emission;
    // Records the buffer's time stamp and the CLOCK_MONOTONIC time the frame was filled, both in
    // nanoseconds.
    emission.timestampNs =
        (static_cast<std::uint64_t>(b.timestamp.tv_sec) * 1000000u + static_cast<std::uint64_t>(b.timestamp.tv_usec)) *
        1000u;
    emission.emittedNs = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    m_emissions.Add(emission);
    b.queued = false;
    b.done = true;
    m_done.push_back(index);
    ++m_stats.framesFilled;
    SignalReadable(true);
}

bool StreamingNode::SampleIsp(std::unique_lock<std::mutex>& lock, IspOutput* output) {
    if (!m_config.followIsp || !m_isp) {
        return false;
    }
    // m_mutex is released while the source runs, because the source takes the node lock; the node
    // lock is never taken inside this one.
    lock.unlock();
    const bool sampled = m_isp(output);
    lock.lock();
    return sampled;
}

bool StreamingNode::IspSendsLocked(bool haveIsp, const IspOutput& isp, bool triggered) {
    if (!m_config.followIsp) {
        // Without followIsp, the timer sends frames and a trigger pulse sends none.
        return !triggered;
    }
    // A trigger pulse sends only from a running, unstalled ISP in line-trigger mode, and such a
    // refusal is not counted. A timed frame needs free-running mode; otherwise it counts as
    // withheld.
    const bool output = haveIsp && isp.running && !isp.stalled;
    if (triggered) {
        return output && isp.trigger == IspTrigger::kLine;
    }
    if (output && isp.trigger == IspTrigger::kFreeRunning) {
        return true;
    }
    ++m_stats.framesWithheld;
    m_statsChanged.notify_all();
    return false;
}

double StreamingNode::FramesPerSecondLocked(bool haveIsp, const IspOutput& isp) const {
    const double sensor = m_config.framesPerSecond;
    // The ISP's limit caps the sensor rate: 60 fps against an ISP maximum of 30 gives 30. A sensor
    // rate of 0 stays 0.
    if (sensor > 0 && haveIsp && isp.maxFramesPerSecond > 0) {
        return std::min(sensor, isp.maxFramesPerSecond);
    }
    return sensor;
}

bool StreamingNode::EmitFrame(const FrameSpec& frame) {
    return Emit(&frame, false);
}

bool StreamingNode::EmitFrame() {
    return Emit(nullptr, false);
}

bool StreamingNode::PulseTriggerLine() {
    return Emit(nullptr, true);
}

bool StreamingNode::Emit(const FrameSpec* frame, bool triggered) {
    std::unique_lock<std::mutex> lock(m_mutex);
    IspOutput isp;
    const bool haveIsp = SampleIsp(lock, &isp);
    if (!m_streaming || !IspSendsLocked(haveIsp, isp, triggered)) {
        return false;
    }
    FrameSpec next;
    next.sequence = m_nextSequence;
    // A given FrameSpec is used as is; otherwise the next sequence is taken. Manual frames are
    // stamped with the current time, not the sensor clock.
    ProduceLocked(frame != nullptr ? *frame : next, m_config.followIsp ? &isp : nullptr, Clock::now());
    return true;
}

// The sensor runs on its own clock: frame n of a run is stamped n frame periods
// after the run began, however late this thread gets to it, so a consumer sees the
// frame rate in the time stamps.
void StreamingNode::FrameLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    IspOutput isp;
    bool haveIsp = SampleIsp(lock, &isp);
    auto next = Clock::now();
    auto sensorClock = next;
    while (!m_stopThread) {
        const double framesPerSecond = FramesPerSecondLocked(haveIsp, isp);
        if (framesPerSecond <= 0) {
            // Idles until notified by SetConfig or a stop, then restarts the sensor clock from now
            // and samples the ISP again.
            m_wake.wait(lock);
            next = sensorClock = Clock::now();
            haveIsp = SampleIsp(lock, &isp);
            continue;
        }
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond));
        next += period;
        // The predicate makes this true only on stop; a notify without stop keeps waiting until
        // the deadline.
        if (m_wake.wait_until(lock, next, [this] { return m_stopThread; })) {
            break;
        }
        sensorClock += period;
        haveIsp = SampleIsp(lock, &isp);
        // A stop can come while SampleIsp has the lock released.
        if (m_stopThread) {
            break;
        }
        if (IspSendsLocked(haveIsp, isp, false)) {
            FrameSpec frame;
            frame.sequence = m_nextSequence;
            const std::uint64_t n = m_producedFrames + 1;
            // n counts every produced frame, manual ones included. With errorFlagEvery 3, the 3rd
            // and 6th frames are flagged. With sequenceGapEvery 3, sequences run 0, 1, 2, 4, 5, 6,
            // 8.
            frame.errorFlag = m_faults.errorFlagEvery != 0 && n % m_faults.errorFlagEvery == 0;
            ProduceLocked(frame, m_config.followIsp ? &isp : nullptr, sensorClock);
            if (m_faults.sequenceGapEvery != 0 && n % m_faults.sequenceGapEvery == 0) {
                ++m_nextSequence;
            }
        }
        // A slow consumer does not make the source catch up in a burst.
        const auto now = Clock::now();
        // After a late wake, missed periods are skipped instead of produced back to back.
        // sensorClock still moves by one period per frame, so time stamps stay evenly spaced.
        if (next < now) {
            next = now;
        }
    }
}

}  // namespace simcam
