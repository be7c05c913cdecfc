/*
 * Captures UYVY frames straight from a V4L2 node through memory-mapped driver buffers. Start opens
 * the node non-blocking, sets the format, maps and queues every granted buffer and switches
 * streaming on. Grab waits for one frame, copies it out, measures its age and hands the buffer
 * back. Stop undoes Start, including after a Start that failed partway.
 */
#include "delivery/V4l2Capture.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "support/BenchSupport.h"

bool V4l2Capture::Start(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t buffers,
                        std::string& error) {
    // Non-blocking, so VIDIOC_DQBUF fails with EAGAIN instead of hanging; Grab polls before each
    // dequeue.
    fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ == -1) {
        error = "open";
        return false;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_UYVY;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // The driver may adjust the requested size, and any size other than the one asked for counts
    // as failure.
    if (ioctl(fd_, VIDIOC_S_FMT, &format) == -1 || format.fmt.pix.width != width || format.fmt.pix.height != height) {
        error = "VIDIOC_S_FMT";
        return false;
    }
    // sizeimage is the driver's byte count for one frame in the format just set.
    frameBytes_ = format.fmt.pix.sizeimage;
    v4l2_requestbuffers request{};
    request.count = buffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver may grant a different count than asked, so the loop uses request.count.
    if (ioctl(fd_, VIDIOC_REQBUFS, &request) == -1 || request.count == 0) {
        error = "VIDIOC_REQBUFS";
        return false;
    }
    for (std::uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (ioctl(fd_, VIDIOC_QUERYBUF, &buffer) == -1) {
            error = "VIDIOC_QUERYBUF";
            return false;
        }
        // m.offset from VIDIOC_QUERYBUF is the value mmap needs to map this buffer.
        void* start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
        if (start == MAP_FAILED) {
            error = "mmap";
            return false;
        }
        // The mapping is recorded before VIDIOC_QBUF, so Stop unmaps it even if queuing fails.
        maps_.push_back(Mapping{start, buffer.length});
        if (ioctl(fd_, VIDIOC_QBUF, &buffer) == -1) {
            error = "VIDIOC_QBUF";
            return false;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ioctl(fd_, VIDIOC_STREAMON, &type) == -1) {
        error = "VIDIOC_STREAMON";
        return false;
    }
    return true;
}

bool V4l2Capture::Grab(void* to, std::size_t size, int timeoutMs, std::int64_t* latencyNs) {
    pollfd ready{fd_, POLLIN, 0};
    // Both a timeout (0) and a poll error (-1) give false.
    if (poll(&ready, 1, timeoutMs) != 1) {
        return false;
    }
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (ioctl(fd_, VIDIOC_DQBUF, &buffer) == -1 || buffer.index >= maps_.size()) {
        return false;
    }
    const Mapping& from = maps_[buffer.index];
    // The copy is bounded by the caller's size, the mapping's length and the bytes the driver
    // used.
    std::memcpy(to, from.start, std::min({size, from.length, static_cast<std::size_t>(buffer.bytesused)}));
    *latencyNs = benchsupport::MonotonicNs() - (static_cast<std::int64_t>(buffer.timestamp.tv_sec) * 1000000000 +
                                                static_cast<std::int64_t>(buffer.timestamp.tv_usec) * 1000);
    // The same buffer returns to the driver's queue; a failed requeue makes the grab false even
    // though the copy was made.
    return ioctl(fd_, VIDIOC_QBUF, &buffer) == 0;
}

void V4l2Capture::Stop() {
    if (fd_ == -1) {
        return;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Errors are ignored, and the buffers are unmapped afterwards either way.
    ioctl(fd_, VIDIOC_STREAMOFF, &type);
    for (const Mapping& m : maps_) {
        munmap(m.start, m.length);
    }
    maps_.clear();
    close(fd_);
    // Resetting fd_ lets a repeated Stop return at once.
    fd_ = -1;
}
