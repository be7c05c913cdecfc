// A plain V4L2 memory-mapped capture loop, as an application without a GenTL
// producer would write it: S_FMT, REQBUFS, mmap, QBUF, STREAMON, then per frame
// poll, DQBUF, a copy into the application's memory and QBUF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class V4l2Capture {
public:
    V4l2Capture() = default;
    ~V4l2Capture() { Stop(); }
    V4l2Capture(const V4l2Capture&) = delete;
    V4l2Capture& operator=(const V4l2Capture&) = delete;

    // Opens the node and starts streaming UYVY frames of the size into `buffers`
    // driver buffers; false with the failed step in `error`.
    bool Start(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t buffers,
               std::string& error);
    // Waits for the next frame, copies it to `to` (at most `size` bytes) and gives
    // the driver buffer back. `latencyNs` is the time from the frame's timestamp to
    // the end of the copy. False on a failed or timed-out wait or request.
    bool Grab(void* to, std::size_t size, int timeoutMs, std::int64_t* latencyNs);
    // Streams off, unmaps and closes.
    void Stop();

    std::size_t FrameBytes() const { return frameBytes_; }

private:
    struct Mapping {
        void* start;
        std::size_t length;
    };
    int fd_ = -1;
    std::size_t frameBytes_ = 0;
    std::vector<Mapping> maps_;
};
