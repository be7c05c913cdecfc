// A capture node set up as an application does before it streams: a UYVY format
// of the size, then `count` memory-mapped buffers requested.
#pragma once

#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <cstdint>

// The number of buffers the node granted, or -1 (errno set) when it refused the
// format or the request.
inline int SetUpCapture(int fd, std::uint32_t width, std::uint32_t height, std::uint32_t count) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_UYVY;
    if (ioctl(fd, VIDIOC_S_FMT, &format) != 0) {
        return -1;
    }
    v4l2_requestbuffers request{};
    request.count = count;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (ioctl(fd, VIDIOC_REQBUFS, &request) != 0) {
        return -1;
    }
    return static_cast<int>(request.count);
}
