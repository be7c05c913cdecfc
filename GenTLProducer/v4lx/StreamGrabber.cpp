// Capture engine: settings, opening and closing the node, capture set-up.
#include "v4lx/StreamGrabber.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "v4lx/CaptureTrace.h"

namespace V4lX {

namespace {

struct PixelFormatEntry {
    std::uint32_t pfnc;
    std::uint32_t v4l2;
};

constexpr PixelFormatEntry kPixelFormats[] = {
    {0x01080001, V4L2_PIX_FMT_SBGGR8},   {0x01080008, V4L2_PIX_FMT_SBGGR8},   {0x010A0046, V4L2_PIX_FMT_Y10BPACK},
    {0x010A0056, V4L2_PIX_FMT_SBGGR10P}, {0x010C0047, V4L2_PIX_FMT_SBGGR12P}, {0x010C0057, V4L2_PIX_FMT_SBGGR12P},
    {0x01100003, V4L2_PIX_FMT_SBGGR10},  {0x0110000C, V4L2_PIX_FMT_SBGGR10},  {0x01100005, V4L2_PIX_FMT_SBGGR12},
    {0x01100010, V4L2_PIX_FMT_SBGGR12},  {0x01100007, V4L2_PIX_FMT_SBGGR16},  {0x0110002E, V4L2_PIX_FMT_SBGGR16},
    {0x02100032, V4L2_PIX_FMT_YUYV},     {0x0210001F, V4L2_PIX_FMT_UYVY},     {0x02180014, V4L2_PIX_FMT_RGB24},
};

}  // namespace

// Heap memory is freed with delete[]; mapped memory is unmapped unless it was never mapped (null
// or MAP_FAILED). A failed munmap is only traced, as a destructor has no way to report it.
StreamGrabber::Buffer::~Buffer() {
    if (heap) {
        delete[] static_cast<std::uint8_t*>(start);
    } else if (start != nullptr && start != MAP_FAILED && munmap(start, length) != 0) {
        int err = errno;
        CAPTURE_TRACE(2, "Failed to unmap buffer (%d %s)", err, strerror(err));
    }
}

// Builds the wake pipe the grab thread is woken through. When pipe2 or fcntl fails, m_wakePipe
// stays at -1, -1 and construction still succeeds; startCapturing then refuses with kStatusFailed.
StreamGrabber::StreamGrabber(std::recursive_mutex* deviceMutex) : m_deviceMutex(deviceMutex) {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    int flags = fcntl(fds[0], F_GETFL);
    // Only the read end is made non-blocking, so DrainWakePipe returns at once on an empty pipe
    // instead of waiting.
    if (flags == -1 || fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) == -1) {
        int err = errno;
        close(fds[0]);
        close(fds[1]);
        // close may overwrite errno; the fcntl error is put back for whoever reads it after
        // construction.
        errno = err;
        return;
    }
    m_wakePipe[0] = fds[0];
    m_wakePipe[1] = fds[1];
}

StreamGrabber::~StreamGrabber() {
    // Close finishes an armed capture first, which joins the grab thread before the members it
    // uses are destroyed.
    if (m_fd.load() != -1) {
        Close();
    }
    for (int& fd : m_wakePipe) {
        if (fd != -1) {
            close(fd);
            fd = -1;
        }
    }
}

// Every locked method goes through here: without a device mutex it throws std::system_error
// (operation_not_permitted) instead of running unlocked.
std::unique_lock<std::recursive_mutex> StreamGrabber::LockDevice() const {
    if (m_deviceMutex == nullptr) {
        throw std::system_error(std::make_error_code(std::errc::operation_not_permitted));
    }
    return std::unique_lock<std::recursive_mutex>(*m_deviceMutex);
}

std::string StreamGrabber::GetDevicePath() {
    auto lock = LockDevice();
    return m_devicePath;
}

// The setters take no lock: each is one atomic store, read at the next PrepareCapture and by
// MakeResult when a result is made.
void StreamGrabber::SetWidth(std::uint32_t width) {
    CAPTURE_TRACE(5, "%s: width=%u", "SetWidth", width);
    m_width = width;
}

void StreamGrabber::SetHeight(std::uint32_t height) {
    CAPTURE_TRACE(5, "%s: height=%u", "SetHeight", height);
    m_height = height;
}

void StreamGrabber::SetOffsetX(std::uint32_t offsetX) {
    CAPTURE_TRACE(5, "%s: offsetX=%u", "SetOffsetX", offsetX);
    m_offsetX = offsetX;
}

void StreamGrabber::SetOffsetY(std::uint32_t offsetY) {
    CAPTURE_TRACE(5, "%s: offsetY=%u", "SetOffsetY", offsetY);
    m_offsetY = offsetY;
}

void StreamGrabber::SetPixelFormat(std::uint32_t pfncCode) {
    CAPTURE_TRACE(5, "%s: pixelFormatPfncValue=0x%08x", "SetPixelFormat", pfncCode);
    m_pixelFormat = pfncCode;
}

void StreamGrabber::SetPayloadSize(std::size_t payloadSize) {
    CAPTURE_TRACE(5, "%s: payloadSize=%zu", "SetPayloadSize", payloadSize);
    m_payloadSize = payloadSize;
}

// Only stores the path; Open reads it, so a new path takes effect at the next Open. Always answers
// kStatusOk.
std::uint32_t StreamGrabber::SetDevicePath(const std::string& path) {
    auto lock = LockDevice();
    m_devicePath = path;
    return kStatusOk;
}

std::uint32_t StreamGrabber::SetBufferAvailableListener(IBufferAvailable* listener) {
    // A loss reported in another thread tells the listener under this mutex.
    auto lock = LockDevice();
    m_listener = listener;
    return kStatusOk;
}

void StreamGrabber::SetDeviceLostListener(IDeviceLost* listener) {
    m_deviceLostListener = listener;
}

// Retries on EINTR, so an interrupting signal never shows as a failed request.
int StreamGrabber::xioctl(unsigned long request, void* arg) {
    int r;
    do {
        r = ioctl(m_fd.load(), request, arg);
    } while (r == -1 && errno == EINTR);
    // Whatever the request, this answer means that the device is gone.
    if (r == -1 && errno == ENODEV) {
        ReportDeviceLoss(ENODEV);
        // ReportDeviceLoss puts back the errno it found; this sets ENODEV again so the caller's
        // errno check sees the loss.
        errno = ENODEV;
    }
    return r;
}

std::uint32_t StreamGrabber::OpenFailure(int err, std::uint32_t status) {
    // These errors mean the path or its device is missing. CheckPresence may call
    // ReportDeviceLoss, which sets m_deviceLost before the check below reads it. Example: stat
    // fails with ENOENT; if the listener finds the device gone, Open answers kStatusDeviceLost,
    // otherwise kStatusNoSuchDevice.
    if (err == ENOENT || err == ENODEV || err == ENXIO) {
        if (IDeviceLost* listener = m_deviceLostListener.load()) {
            listener->CheckPresence();
        }
    }
    return m_deviceLost.load() ? kStatusDeviceLost : status;
}

std::uint32_t StreamGrabber::Open() {
    auto lock = LockDevice();
    // A lost device is never opened again; the flag is set for good.
    if (m_deviceLost.load()) {
        return kStatusDeviceLost;
    }
    // Announced buffer ids restart at 1 with each open.
    m_nextBufferId = 1;
    const char* path = m_devicePath.c_str();
    struct stat st {};
    // stat comes first, so a missing path or a file that is not a character device is told apart
    // from a failed open.
    if (stat(path, &st) != 0) {
        int err = errno;
        CAPTURE_TRACE(2, "There is no %s device. (%d %s)", path, err, strerror(err));
        return OpenFailure(err, kStatusNoSuchDevice);
    }
    if (!S_ISCHR(st.st_mode)) {
        CAPTURE_TRACE(2, "Device %s is not a valid character device", path);
        return kStatusNotCaptureDevice;
    }
    // With O_NONBLOCK a dequeue with no frame ready returns EAGAIN instead of waiting.
    int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1) {
        int err = errno;
        CAPTURE_TRACE(2, "Failed to open device %s. (%d %s)", path, err, strerror(err));
        return OpenFailure(err, err == EACCES ? kStatusPermissionDenied : kStatusOpenFailed);
    }
    // Set before the queries because xioctl sends each request to m_fd.
    m_fd = fd;

    std::uint32_t status = kStatusOk;
    v4l2_capability cap{};
    if (xioctl(VIDIOC_QUERYCAP, &cap) == -1) {
        int err = errno;
        // Per V4L2, VIDIOC_QUERYCAP answers EINVAL on a node that is not a V4L2 device.
        if (err == EINVAL) {
            CAPTURE_TRACE(2, "%s is no V4L2 device", path);
            status = kStatusNotCaptureDevice;
        } else {
            CAPTURE_TRACE(2, "VIDIOC_QUERYCAP failed for %s. (%d %s)", path, err, strerror(err));
            status = kStatusRequestFailed;
        }
    } else if (!(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE)) {
        CAPTURE_TRACE(2, "%s is no video capture device", path);
        status = kStatusNotCaptureDevice;
    } else if (!(cap.capabilities & V4L2_CAP_STREAMING)) {
        CAPTURE_TRACE(2, "%s does not support streaming i/on", path);
        status = kStatusNoStreaming;
    }
    // A query above that found the device gone has marked it lost.
    if (m_deviceLost.load()) {
        status = kStatusDeviceLost;
    }
    // Any failure closes the node again, so Open leaves it either open and checked or not open at
    // all.
    if (status != kStatusOk) {
        close(fd);
        m_fd = -1;
    }
    return status;
}

std::uint32_t StreamGrabber::Close() {
    if (m_fd.load() == -1) {
        return kStatusOk;
    }
    // An armed capture is finished first: streaming stops and the grab thread is joined before the
    // descriptor is closed. A finish failure is kept as the result; a close failure only replaces
    // kStatusOk.
    std::uint32_t result = m_armed.load() ? finishCapturing() : kStatusOk;
    if (close(m_fd.load()) != 0) {
        int err = errno;
        if (result == kStatusOk) {
            result = kStatusFailed;
        }
        CAPTURE_TRACE(2, "Failed to close device %s. (%d %s)", m_devicePath.c_str(), err, strerror(err));
    }
    m_fd = -1;
    // Closing the node that owns the stream switches streaming off and frees the
    // driver's buffers, also after a finish whose requests the driver refused.
    m_driverBuffers.clear();
    m_buffersMapped = false;
    m_streamOn = false;
    return result;
}

std::int64_t StreamGrabber::GetLostFrameCount() {
    return m_lostFrameCount.load();
}

void StreamGrabber::ResetLostFrameCount() {
    m_lostFrameCount = 0;
}

void StreamGrabber::AddLostFrames(std::int64_t count) {
    m_lostFrameCount += count;
}

std::uint32_t StreamGrabber::PrepareCapture() {
    auto lock = LockDevice();
    if (m_deviceLost.load()) {
        return kStatusDeviceLost;
    }
    // The count restarts with every preparation, whether it succeeds or not.
    ResetLostFrameCount();
    // An armed capture on an open node must be finished before it is prepared again.
    if (m_fd.load() != -1 && m_armed.load()) {
        return kStatusWrongState;
    }
    // Results left from the previous capture are dropped unread.
    m_outQueue.clear();
    std::uint32_t status = PrepareLowLevelCaptureEngine();
    if (status != kStatusOk) {
        // A failed set-up leaves nothing mapped and the engine unarmed, so that the
        // data stream can correct its settings and prepare again.
        ReleaseBuffers();
        return status;
    }
    // startCapturing requires this flag; finishCapturing clears it.
    m_armed = true;
    return kStatusOk;
}

std::uint32_t StreamGrabber::V4l2PixelFormat(std::uint32_t pfncCode) {
    // Linear search over kPixelFormats; 0 is the not-found answer.
    for (const auto& entry : kPixelFormats) {
        if (entry.pfnc == pfncCode) {
            return entry.v4l2;
        }
    }
    return 0;
}

std::uint32_t StreamGrabber::calculateGrabberParams(std::uint32_t& bytesPerLine, std::uint32_t width,
                                                    std::uint32_t pfncCode) {
    CAPTURE_TRACE(5, "--> %s(bytesPerLine=%u, cameraWidth=%u, pixelFormatPfncValue=0x%08x)", "calculateGrabberParams",
                  bytesPerLine, width, pfncCode);
    // Bits per pixel are read from bits 16 to 23 of the PFNC code.
    std::uint32_t bitsPerPixel = (pfncCode >> 16) & 0xFF;
    // More than 48 bits per pixel is refused with kStatusInvalidArgument, and bytesPerLine is left
    // as it was.
    if (bitsPerPixel > 48) {
        CAPTURE_TRACE(2, "<-- %s returns status=%#X, bitsPerPixel=%u, bytesPerLine=%u", "calculateGrabberParams",
                      kStatusInvalidArgument, bitsPerPixel, bytesPerLine);
        return kStatusInvalidArgument;
    }
    // Rounds to the nearest byte, half up: 8 bits gives 1 byte, 12 gives (12+4)/8 = 2, 24 gives 3.
    // With width 640 at 12 bits, bytesPerLine is 640*2 = 1280.
    std::uint32_t bytesPerPixel = (bitsPerPixel + 4) / 8;
    bytesPerLine = width * bytesPerPixel;
    CAPTURE_TRACE(5, "<-- %s returns status=%#X, bytesPerPixel=%u, bytesPerLine=%u", "calculateGrabberParams",
                  kStatusOk, bytesPerPixel, bytesPerLine);
    return kStatusOk;
}

std::uint32_t StreamGrabber::PrepareLowLevelCaptureEngine() {
    // A finish that the driver refused left it streaming: the format cannot change
    // before streaming is off.
    if (m_streamOn.load() && StreamOff("PrepareLowLevelCaptureEngine") != kStatusOk) {
        return kStatusFailed;
    }
    if (m_buffersMapped) {
        ReleaseBuffers();
    }
    // Each setting is loaded once, so a register write during preparation cannot mix old and new
    // values in one format.
    const std::uint32_t width = m_width, height = m_height, pfnc = m_pixelFormat;
    const std::size_t payloadSize = m_payloadSize;
    std::uint32_t bytesPerLine = 0;
    // Computed before any request, so a code with too many bits per pixel fails without touching
    // the driver.
    std::uint32_t status = calculateGrabberParams(bytesPerLine, width, pfnc);
    if (status != kStatusOk) {
        return status;
    }

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // G_FMT fills the fields set by nothing below, so S_FMT sends the driver's current values for
    // them.
    if (xioctl(VIDIOC_G_FMT, &fmt) == -1) {
        int err = errno;
        CAPTURE_TRACE(2, "Failed to get capture image format (%d %s)", err, strerror(err));
        return kStatusFailed;
    }
    std::uint32_t v4l2Format = V4l2PixelFormat(pfnc);
    // A PFNC code missing from kPixelFormats fails here, after G_FMT but before S_FMT.
    if (v4l2Format == 0) {
        CAPTURE_TRACE(2, "Failed, didn't get correct pixelformat.");
        return kStatusFailed;
    }
    fmt.fmt.pix.width = width;
    fmt.fmt.pix.height = height;
    fmt.fmt.pix.pixelformat = v4l2Format;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    fmt.fmt.pix.bytesperline = bytesPerLine;
    fmt.fmt.pix.colorspace = V4L2_COLORSPACE_JPEG;

    // S_FMT rewrites fmt with what the driver granted; this copy lets the retry send the original
    // request.
    const v4l2_format requested = fmt;
    if (xioctl(VIDIOC_S_FMT, &fmt) == -1) {
        bool failed = true;
        // EBUSY means the driver still streams or holds buffers: streaming is switched off and the
        // request is repeated once.
        if (errno == EBUSY) {
            CAPTURE_TRACE(4, "Can't set capture image format while stream is still on --> stopping stream now");
            if (StreamOff("PrepareLowLevelCaptureEngine") != kStatusOk) {
                return kStatusFailed;
            }
            // A driver keeps refusing the format while it holds buffers, which it
            // does when an earlier release failed with the stream still on: they
            // go now. Holding none, the request changes nothing.
            RequestNoBuffers();
            fmt = requested;
            failed = xioctl(VIDIOC_S_FMT, &fmt) == -1;
        }
        if (failed) {
            int err = errno;
            CAPTURE_TRACE(2, "Failed to set capture image format (%d %s)", err, strerror(err));
            return kStatusFailed;
        }
    }

    const v4l2_pix_format& granted = fmt.fmt.pix;
    // The driver may adjust what it was asked for; any change in width, height or image size fails
    // the preparation. Example: width 640 granted as 648 fails even if the size matched. The size
    // must equal the payload size set through SetPayloadSize exactly.
    if (granted.width != width || granted.height != height || granted.sizeimage != payloadSize) {
        CAPTURE_TRACE(2, "Width=%u (exp=%u) Height=%u (exp=%u) Bytesperline=%u (exp=%u) Size=%u (exp=%u)",
                      granted.width, width, granted.height, height, granted.bytesperline, bytesPerLine,
                      granted.sizeimage, static_cast<unsigned>(payloadSize));
        return kStatusFailed;
    }
    CAPTURE_TRACE(5, "Width=%u Height=%u Size=%u", granted.width, granted.height, granted.sizeimage);
    // The grab thread compares each frame's bytes used against this.
    m_imageSize = granted.sizeimage;

    // InitMmap marks the buffers mapped as soon as the driver granted any.
    return InitMmap();
}

std::uint32_t StreamGrabber::InitMmap() {
    v4l2_requestbuffers req{};
    // Asks for kRequestedBufferCount (4); the driver writes back how many it granted, which may
    // differ, and the loop below maps that many.
    req.count = kRequestedBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(VIDIOC_REQBUFS, &req) == -1) {
        int err = errno;
        // Per V4L2, VIDIOC_REQBUFS answers EINVAL when the memory type, here MMAP, is not
        // supported.
        if (err == EINVAL) {
            CAPTURE_TRACE(2, "Video device does not support memory mapping");
            return kStatusNotCaptureDevice;
        }
        CAPTURE_TRACE(2, "VIDIOC_REQBUFS failed (%d %s)", err, strerror(err));
        return kStatusRequestFailed;
    }
    // From here on the driver holds buffers: a failure hands them back so that
    // nothing stays mapped or requested.
    m_buffersMapped = true;
    // Fewer than two buffers are refused; the ones granted are freed by the ReleaseBuffers that
    // PrepareCapture runs on failure.
    if (req.count < 2) {
        CAPTURE_TRACE(2, "Insufficient buffer memory. Could require only %d buffers.", static_cast<int>(req.count));
        return kStatusBuffersUnusable;
    }
    // Entry i of m_driverBuffers is driver buffer i; queueBuffers_io_mmap queues by this index.
    m_driverBuffers.clear();
    m_driverBuffers.reserve(req.count);
    for (std::uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.index = i;
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (xioctl(VIDIOC_QUERYBUF, &buf) == -1) {
            int err = errno;
            CAPTURE_TRACE(2, "VIDIOC_QUERYBUF failed (%d %s)", err, strerror(err));
            return kStatusBuffersUnusable;
        }
        // Maps the buffer at the offset the driver reported for it, shared so that the driver's
        // writes are visible. Mappings made before a later failure stay in m_driverBuffers until
        // ReleaseBuffers clears them.
        void* start = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd.load(), buf.m.offset);
        if (start == MAP_FAILED) {
            int err = errno;
            CAPTURE_TRACE(2, "Mapping memory failed(%d %s)", err, strerror(err));
            return kStatusBuffersUnusable;
        }
        m_driverBuffers.push_back(std::make_shared<Buffer>(start, buf.length, false));
    }
    return kStatusOk;
}

std::uint32_t StreamGrabber::ReleaseBuffers() {
    // Nothing granted means nothing to free, so a second call returns at once.
    if (!m_buffersMapped) {
        return kStatusOk;
    }
    // Drops this engine's mappings (the Buffer destructors unmap them) before the driver is asked
    // to free its buffers.
    m_driverBuffers.clear();
    // A refusal leaves the buffers with the driver, to be freed by the next try;
    // a reset device still holds them until told. A gone one holds none any
    // more: its refusal is no failure.
    if (RequestNoBuffers() == -1 && !m_deviceLost.load()) {
        int err = errno;
        CAPTURE_TRACE(2, "Failed to issue VIDIOC_REQBUF (count = 0). (%d %s)", err, strerror(err));
        KeepFinishRefusal("VIDIOC_REQBUFS");
        // The driver keeps its buffers (ENODEV never gets here: it marked the
        // device lost): a later stop, preparation or close tries again.
        return kStatusRequestFailed;
    }
    // Cleared only when the driver freed the buffers or the device is lost.
    m_buffersMapped = false;
    return kStatusOk;
}

std::uint32_t StreamGrabber::StreamOff(const char* caller) {
    CAPTURE_TRACE(5, "%s: VIDIOC_STREAMOFF", caller);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(VIDIOC_STREAMOFF, &type) == -1) {
        int err = errno;
        CAPTURE_TRACE(2, "Failed to turn off stream. (%d %s)", err, strerror(err));
        KeepFinishRefusal("VIDIOC_STREAMOFF");
        // A node without its device streams no more.
        m_streamOn = m_streamOn.load() && err != ENODEV;
        return kStatusRequestFailed;
    }
    m_streamOn = false;
    return kStatusOk;
}

void StreamGrabber::KeepFinishRefusal(const char* request) {
    // errno is read before LockDevice and put back after, so callers that report errno after this
    // call still see the refusal's code. Only the latest refusal is kept.
    const int err = errno;
    auto lock = LockDevice();
    m_finishRefusal = std::string(request) + ": " + strerror(err);
    errno = err;
}

std::string StreamGrabber::FinishRefusal() const {
    auto lock = LockDevice();
    return m_finishRefusal;
}

std::uint32_t StreamGrabber::SwitchDriverOff() {
    auto lock = LockDevice();
    // A closed node has nothing to switch off; an armed capture must be stopped through
    // finishCapturing instead.
    if (m_fd.load() == -1 || m_armed.load()) {
        return kStatusWrongState;
    }
    // A reset device is told like any other; a gone one's refusal leaves
    // nothing streaming.
    if (m_streamOn.load() && StreamOff("SwitchDriverOff") != kStatusOk && m_streamOn.load()) {
        return kStatusRequestFailed;
    }
    // Reached when streaming is off, or a gone device's refusal cleared m_streamOn; a failed
    // release is returned so that a later call can retry.
    return ReleaseBuffers();
}

int StreamGrabber::RequestNoBuffers() {
    v4l2_requestbuffers req{};
    // Count 0, with the same MMAP memory type InitMmap requested.
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    return xioctl(VIDIOC_REQBUFS, &req);
}

}  // namespace V4lX
