// Streaming half of a simulated capture node: capability query, capture format,
// memory-mapped buffers backed by memfds, buffer queueing and dequeueing, stream
// on/off, and a frame source that fills queued buffers at a configurable rate (or
// on request), with fault knobs for tests. Behind an ISP the frames are the ISP's:
// none while it is stalled or not running, or while it waits for a trigger; its
// size, format, window and test pattern; its frame-rate limit.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "simcam/IspOutput.h"
#include "simcam/RecentRecords.h"

namespace simcam {

// What the node does beyond a well-behaved driver. All counts of "remaining"
// kind go down by one each time the fault fires; -1 means for ever.
struct StreamFaults {
    int eintrCount = 0;                  // streaming requests that fail with EINTR first
    unsigned long eintrRequest = 0;      // only this request (0: any streaming request)
    bool refuseFormat = false;           // VIDIOC_S_FMT fails with EINVAL
    bool formatBusy = false;             // VIDIOC_S_FMT fails with EBUSY until a VIDIOC_STREAMOFF
    int grantHeightDelta = 0;            // VIDIOC_S_FMT grants this many lines more (or fewer)
    std::uint32_t maxBuffers = 32;       // VIDIOC_REQBUFS grants at most this many
    int mmapErrorAt = -1;                // mmap of the buffer with this index fails with ENOMEM
    std::uint32_t capabilities = 0;      // nonzero: replaces the capabilities VIDIOC_QUERYCAP reports
    int querycapErrno = 0;               // VIDIOC_QUERYCAP fails with this errno
    int dqbufErrno = 0;                  // VIDIOC_DQBUF fails with this errno ...
    int dqbufErrorCount = 0;             // ... this many times (-1: always)
    int dqbufBadIndex = 0;               // dequeued buffers that report an index past the last (-1: all):
    std::uint32_t badIndexPast = 5;      // the buffer count plus this (0: the first index past the last)
    std::uint32_t extraBytesUsed = 0;    // bytesused reports this much more than the buffer holds
    std::uint32_t errorFlagEvery = 0;    // rate mode: every Nth frame carries V4L2_BUF_FLAG_ERROR
    std::uint32_t sequenceGapEvery = 0;  // rate mode: after every Nth frame the sequence skips one
    // Request failRequest (VIDIOC_G_FMT, VIDIOC_S_FMT, VIDIOC_REQBUFS, VIDIOC_QUERYBUF,
    // VIDIOC_QBUF, VIDIOC_STREAMON, VIDIOC_STREAMOFF, ...) fails with failErrno, taking
    // no effect: it passes failSkip times first, then fails failCount times.
    unsigned long failRequest = 0;
    int failErrno = 0;
    int failSkip = 0;
    int failCount = -1;
};

// How the node produces frames. A new node's sensor runs at SIMCAM_FRAME_RATE
// frames per second (default 30; 0: only on EmitFrame) and renders unless
// SIMCAM_RENDER is 0. Its frames pass the ISP (StreamHooks) unless followIsp is
// false: then the capture format alone shapes them, for tests of the capture side
// that have no camera module driving the ISP.
struct StreamConfig {
    double framesPerSecond = 30;  // 0: frames only on EmitFrame()
    bool render = true;           // false: buffers are handed out without writing the pattern
    std::uint32_t firstSequence = 0;
    bool followIsp = true;
};

// Samples the ISP's output; false when the node has no ISP.
using IspSource = std::function<bool(IspOutput* output)>;

// One frame a test injects: the sequence number it carries, its flags and the
// bytes the driver writes and reports (bytesused). A short frame renders only
// its first bytesUsed bytes; the rest of the driver buffer keeps older content.
struct FrameSpec {
    std::uint32_t sequence = 0;
    bool errorFlag = false;
    std::int64_t bytesUsed = -1;  // -1: the whole image
};

// Counters a test or benchmark can read.
struct StreamStats {
    std::uint64_t framesFilled = 0;   // frames written into a queued buffer
    std::uint64_t framesDropped = 0;  // frames produced while no buffer was queued
    std::uint64_t dqbufCalls = 0;     // dequeue requests, failed ones included
    // The shortest time between two dequeue requests that the dqbufErrno fault failed.
    std::chrono::nanoseconds minFailedDqbufGap = std::chrono::nanoseconds::max();
    std::uint64_t dequeued = 0;          // buffers handed out by dequeue requests
    std::uint64_t streamOffs = 0;        // stream-off requests
    std::uint64_t framesWithheld = 0;    // frame times at which the ISP sent nothing (stalled, off, awaiting a trigger)
    std::uint64_t framesMismatched = 0;  // frames whose ISP size or format differs from the capture format
    std::uint32_t buffers = 0;           // driver buffers allocated now
    std::uint32_t queued = 0;            // driver buffers waiting to be filled now
    bool streaming = false;
};

// One frame filled into a buffer: the time stamp the buffer carries, in
// nanoseconds as a consumer reads it ((seconds x 10^6 + microseconds) x 1000),
// and the host's monotonic clock when the node filled it. The stamps of a
// running sensor follow its own clock, which falls behind the host's whenever
// the frame source runs late; a latency is measured from the emission.
struct FrameEmission {
    std::uint64_t timestampNs = 0;
    std::int64_t emittedNs = 0;  // CLOCK_MONOTONIC
};

// Emissions a node keeps: the frames of sixteen seconds at 1000 frames/s.
constexpr std::size_t kEmissionRecordCapacity = 16384;

class StreamingNode {
public:
    explicit StreamingNode(IspSource isp = {});
    ~StreamingNode();
    StreamingNode(const StreamingNode&) = delete;
    StreamingNode& operator=(const StreamingNode&) = delete;

    // A streaming request made through descriptor `fd` (an eventfd); returns 0, or
    // -1 with errno set. Requests the node does not know fail with ENOTTY. As with a
    // V4L2 driver, the descriptor that requested buffers owns the stream: buffer and
    // stream requests through another descriptor fail with EBUSY, and the owner is
    // made readable while a filled buffer waits to be dequeued.
    int Ioctl(int fd, unsigned long request, void* arg);
    // Maps the buffer whose offset cookie is `offset`; MAP_FAILED with errno on failure.
    void* Mmap(void* addr, std::size_t length, int prot, int flags, off_t offset);

    // Descriptor `fd` was closed: when it owns the stream, streaming stops and the
    // buffers are freed.
    void OnClose(int fd);
    // Stops streaming and frees the buffers.
    void Shutdown();

    void SetConfig(const StreamConfig& config);
    void SetFaults(const StreamFaults& faults);
    StreamFaults GetFaults();
    StreamStats GetStats();
    // Whether the node streams now, without waiting for the node's lock: a poll
    // of its descriptor asks this, and a kernel's poll waits for no lock of the
    // application's either.
    bool IsStreaming() const { return m_streaming.load(); }
    // The latest frames filled into a buffer, oldest first.
    std::vector<FrameEmission> GetEmissions();
    // Waits until `done` holds for the counters, or `timeout` passes; returns whether it held.
    bool WaitForStats(const std::function<bool(const StreamStats&)>& done, std::chrono::milliseconds timeout);

    // Produces one frame now, as the sensor would: fills the oldest queued buffer
    // or, with none queued, drops it. Returns false when the node is not streaming
    // or its ISP sends no frame now.
    bool EmitFrame(const FrameSpec& frame);
    // Produces one frame with the next sequence number.
    bool EmitFrame();
    // A pulse on the camera's trigger line: the ISP sends a frame when its trigger
    // input is armed for the line and it streams. Returns whether a frame came.
    bool PulseTriggerLine();

private:
    struct MmapBuffer {
        int memfd = -1;
        void* data = nullptr;  // the node's own mapping
        std::size_t length = 0;
        std::uint32_t offset = 0;  // cookie reported by QUERYBUF
        bool queued = false;
        bool done = false;
        std::uint32_t bytesused = 0;
        std::uint32_t sequence = 0;
        std::uint32_t flags = 0;
        struct timeval timestamp {};
    };

    bool OwnedByOther(int fd);
    int QueryCap(void* arg);
    int GetFormat(void* arg);
    int SetFormat(void* arg);
    int RequestBuffers(int fd, void* arg);
    int QueryBuffer(void* arg);
    int QueueBuffer(void* arg);
    int DequeueBuffer(void* arg);
    int StreamOn(void* arg);
    int StreamOff(void* arg);
    using Clock = std::chrono::steady_clock;

    bool ConsumeFault(int& remaining);
    // The ISP's output, sampled with m_mutex released (the ISP lives under the
    // node's lock); false without an ISP.
    bool SampleIsp(std::unique_lock<std::mutex>& lock, IspOutput* output);
    // Whether the ISP sends a frame now; counts a withheld one.
    bool IspSendsLocked(bool haveIsp, const IspOutput& isp, bool triggered);
    // One frame on request (`frame`, or the next in sequence when null), or on a
    // trigger pulse; whether the ISP sent it.
    bool Emit(const FrameSpec* frame, bool triggered);
    StreamStats StatsLocked();
    void FreeBuffers();
    void StopLocked(std::unique_lock<std::mutex>& lock);
    void ProduceLocked(const FrameSpec& frame, const IspOutput* isp, Clock::time_point stamp);
    void SignalReadable(bool readable);
    void FrameLoop();
    void FillBufferLocked(MmapBuffer& buffer, const FrameSpec& frame, const IspOutput* isp, Clock::time_point stamp);
    // The frame rate: the sensor's own, capped by the ISP's limit.
    double FramesPerSecondLocked(bool haveIsp, const IspOutput& isp) const;

    int m_ownerFd = -1;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_statsChanged;
    IspSource m_isp;
    StreamConfig m_config;
    StreamFaults m_faults;
    StreamStats m_stats;
    RecentRecords<FrameEmission> m_emissions{kEmissionRecordCapacity};
    std::uint32_t m_width = 2592;
    std::uint32_t m_height = 1944;
    std::uint32_t m_pixelFormat;
    std::uint32_t m_bytesPerLine;
    std::uint32_t m_sizeImage;
    std::vector<MmapBuffer> m_buffers;
    std::deque<std::uint32_t> m_queued;  // indices, oldest first
    std::deque<std::uint32_t> m_done;    // indices, oldest first
    // Written under m_mutex; read without it by IsStreaming.
    std::atomic<bool> m_streaming{false};
    bool m_readable = false;
    Clock::time_point m_lastFailedDqbuf{};
    std::uint32_t m_nextSequence = 0;
    std::uint64_t m_producedFrames = 0;
    std::thread m_frameThread;
    bool m_stopThread = false;
};

// Capture side of one descriptor (OpenFile::streaming); unused, as the node
// tracks the descriptor that owns its stream.
struct StreamingFileState {};

class Node;
// The streaming half of a simulated node, created on first use.
StreamingNode& StreamingOf(Node& node);

}  // namespace simcam
