// The capture engine of one camera: reads frames from the V4L2 capture node
// through memory-mapped driver buffers and copies each one into a buffer the
// GenTL data stream announced and queued. One grab thread runs per capture.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "v4lx/CaptureStatus.h"
#include "v4lx/GrabResult.h"
#include "v4lx/IStreamGrabber.h"

struct v4l2_buffer;

namespace V4lX {

// One buffer the consumer announced.
struct GrabBuffer {
    void* data = nullptr;
    std::uint64_t size = 0;
    void* context = nullptr;
    std::uint64_t id = 0;
    bool queued = false;  // from queueing until the grab thread or the flush takes it
};

class StreamGrabber : public IStreamGrabber {
public:
    // Told that at least one result is waiting, or that the device is gone
    // (IsDeviceLost). Called from the grab thread with no lock held, and with the
    // device mutex held from the finish of a capture and from whichever thread
    // marks the device lost.
    class IBufferAvailable {
    public:
        virtual void OnBufferAvailable() = 0;

    protected:
        ~IBufferAvailable() = default;
    };

    // Told once when a request to the capture node finds its device gone (see
    // ReportDeviceLoss), in the thread that made the request, which may hold the
    // device mutex: no frame will come any more. The buffer-available listener
    // was told just before, and finds IsDeviceLost set.
    class IDeviceLost {
    public:
        virtual void OnDeviceLost() = 0;
        // Asked when the node's path has gone: looks by other means whether the
        // device is gone, and reports it (ReportDeviceLoss) if so.
        virtual void CheckPresence() {}

    protected:
        ~IDeviceLost() = default;
    };

    // One driver buffer, mapped from the capture node (or heap memory).
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
        bool heap = false;

        Buffer(void* start, std::size_t length, bool heap) : start(start), length(length), heap(heap) {}
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer();
    };

    static constexpr std::uint32_t kRequestedBufferCount = 4;

    explicit StreamGrabber(std::recursive_mutex* deviceMutex);
    ~StreamGrabber() override;
    StreamGrabber(const StreamGrabber&) = delete;
    StreamGrabber& operator=(const StreamGrabber&) = delete;

    // IStreamGrabber
    std::string GetDevicePath() override;
    void SetWidth(std::uint32_t width) override;
    void SetHeight(std::uint32_t height) override;
    void SetOffsetX(std::uint32_t offsetX) override;
    void SetOffsetY(std::uint32_t offsetY) override;
    void SetPixelFormat(std::uint32_t pfncCode) override;
    void SetPayloadSize(std::size_t payloadSize) override;

    std::uint32_t SetDevicePath(const std::string& path);
    std::uint32_t SetBufferAvailableListener(IBufferAvailable* listener);
    void SetDeviceLostListener(IDeviceLost* listener);

    // Node and capture set-up.
    std::uint32_t Open();
    std::uint32_t Close();
    std::uint32_t PrepareCapture();
    std::int64_t GetLostFrameCount();
    void ResetLostFrameCount();

    // Consumer buffers and results.
    std::uint32_t AnnounceBuffer(void* data, std::uint64_t size, std::uint64_t* id);
    std::uint32_t QueueBuffer(std::uint64_t id, void* context);
    std::uint32_t RevokeBuffer(std::uint64_t id, void** data);
    std::uint32_t RetrieveResult(GrabResult* result, std::uint64_t* remaining);
    std::uint32_t FlushInputQueue();

    // Capture start and finish.
    std::uint32_t startCapturing();
    std::uint32_t finishCapturing();

    // State the data stream reads.
    std::uint64_t GetPayloadSize() const { return m_payloadSize.load(); }
    bool IsOpen() const { return m_fd.load() != -1; }
    bool IsArmed() const { return m_armed.load(); }
    // Set once the node's device is gone or was reset; for good, as the engine
    // lives as long as the opened camera.
    bool IsDeviceLost() const final { return m_deviceLost.load(); }

    // The device is gone or was reset (`cause` tells which, for the trace): from
    // now on no frame comes, the node is not opened or prepared again, a grab
    // thread still running ends, and the buffer-available listener is told so
    // that every waiter of the stream wakes to the loss. Only the first call acts
    // and returns true; any thread may call it, with or without the device mutex.
    bool MarkDeviceLost(const char* cause);
    // A request to the node answered that its device is gone (`err`: ENODEV, or
    // what told it otherwise): marks it lost and, the first time, tells the
    // device-lost listener too. Every request the engine makes ends up here.
    void ReportDeviceLoss(int err);
    // Set by the grab thread when the node keeps refusing the capture, or hands out
    // a buffer it does not have: the grab thread has ended, and no frame comes
    // until the capture is finished (which clears it) and started again.
    bool HasCaptureFailed() const { return m_captureFailed.load(); }
    // The request that ended the capture and why, as "VIDIOC_QBUF: Input/output
    // error"; empty while the capture has not failed.
    std::string CaptureFailure() const;

    // The driver still streams or holds buffers although no capture is armed: a
    // finish could not switch it off. SwitchDriverOff tries again (stream off, then
    // the buffers freed); FinishRefusal names the request the driver refused last.
    bool IsDriverLeftOn() const { return !m_armed.load() && (m_streamOn.load() || m_buffersMapped); }
    std::uint32_t SwitchDriverOff();
    std::string FinishRefusal() const;

    // Bytes per line for a width and PFNC code; 12 for more than 48 bits per pixel.
    static std::uint32_t calculateGrabberParams(std::uint32_t& bytesPerLine, std::uint32_t width,
                                                std::uint32_t pfncCode);
    // The V4L2 four-character code for a PFNC code, 0 for a code the engine does not take.
    static std::uint32_t V4l2PixelFormat(std::uint32_t pfncCode);

protected:
    // The even-frame finish: with the flag set, a finish first waits the stop
    // delay, then (after disarming) makes the number of grabbed frames even with
    // one more frame from the single-frame trigger. Nothing in the producer sets
    // the flag or the trigger; the finish then just disarms.
    bool m_ensureEvenFrames = false;
    std::chrono::milliseconds m_stopDelay{50};
    std::function<void()> m_singleFrameTrigger;

private:
    // Begins the even-frame finish; false when another finish disarmed first.
    bool BeginEvenFrameFinish();
    std::unique_lock<std::recursive_mutex> LockDevice() const;
    int xioctl(unsigned long request, void* arg);
    std::uint32_t PrepareLowLevelCaptureEngine();
    std::uint32_t InitMmap();
    std::uint32_t ReleaseBuffers();
    // VIDIOC_REQBUFS with count 0: the driver frees the buffers it holds. -1 and
    // errno set when it refuses.
    int RequestNoBuffers();
    std::uint32_t queueBuffers_io_mmap();
    // VIDIOC_QBUF of the driver buffer with the index: 0, or -1 with errno set.
    int QueueDriverBuffer(std::uint32_t index);
    // VIDIOC_STREAMOFF; on a refusal the request is kept for FinishRefusal.
    std::uint32_t StreamOff(const char* caller);
    // Remembers the request the driver just refused (errno) for FinishRefusal.
    void KeepFinishRefusal(const char* request);

    // The grab thread and its steps; GrabPass is what one thread keeps between
    // its passes (StreamGrabberLoop.cpp).
    struct GrabPass;
    enum class WaitOutcome { kFrameReady, kNothing, kStop, kDeviceGone };
    enum class DequeueOutcome { kDequeued, kNone, kRetry, kEnd };
    void GrabLoop();
    bool Running() const { return m_fd.load() != -1 && m_armed.load(); }
    // Gives the driver buffers whose requeue it refused back to it; false once the
    // refusals end the capture.
    bool RequeueHeld(GrabPass& pass);
    WaitOutcome WaitForFrame(GrabPass& pass);
    DequeueOutcome Dequeue(GrabPass& pass, v4l2_buffer& buf);
    // Counts the frame and the frames the driver skipped; returns its frame count.
    std::int64_t Account(GrabPass& pass, const v4l2_buffer& buf);
    // Copies the frame into the oldest queued consumer buffer and files its result;
    // false when none was queued (the frame is lost).
    bool Fill(GrabPass& pass, const v4l2_buffer& buf, std::int64_t frameCount);
    // Gives the driver buffer back; a refused one stays with the grab thread.
    bool Requeue(GrabPass& pass, std::uint32_t index);
    void Report(bool filed);
    // Counts a refusal of `request`; false once the refusals in a row reach the
    // bound, which ends the capture.
    bool Refused(int& refusals, const char* request, int err);
    // The grab thread's last act when the capture cannot go on: records why and
    // wakes the consumer. Nothing is recorded while a finish is under way.
    void FailCapture(const std::string& cause);
    // Whether a byte is ready at `fd` within `timeoutMs`.
    static bool ByteReady(int fd, int timeoutMs);
    void WakeGrabThread();
    void DrainWakePipe();
    GrabResult MakeResult(const GrabBuffer& buffer) const;
    void AddLostFrames(std::int64_t count);
    // An open or stat of the node's path failed with `err`: when the node went
    // away, asks the device-lost listener whether the device is gone. The status
    // Open answers: the device-lost status when it is, else `status`.
    std::uint32_t OpenFailure(int err, std::uint32_t status);

    std::atomic<int> m_fd{-1};
    std::string m_devicePath;
    // The driver granted buffers that it has not freed yet (device mutex; read by
    // IsDriverLeftOn).
    std::atomic<bool> m_buffersMapped{false};
    std::atomic<bool> m_armed{false};
    std::thread m_grabThread;
    int m_wakePipe[2] = {-1, -1};  // [0] non-blocking read end; both -1 when absent
    std::map<std::uint64_t, std::shared_ptr<GrabBuffer>> m_buffers;
    std::uint32_t m_nextBufferId = 1;
    std::recursive_mutex* m_deviceMutex;
    std::deque<std::shared_ptr<GrabBuffer>> m_inQueue;
    std::deque<GrabResult> m_outQueue;
    std::atomic<IBufferAvailable*> m_listener{nullptr};
    std::atomic<IDeviceLost*> m_deviceLostListener{nullptr};
    std::atomic<bool> m_deviceLost{false};
    std::atomic<bool> m_captureFailed{false};
    std::string m_captureFailure;  // device mutex
    std::string m_finishRefusal;   // device mutex
    // Streaming is on in the driver: from a granted VIDIOC_STREAMON to a granted
    // VIDIOC_STREAMOFF or the node's close.
    std::atomic<bool> m_streamOn{false};
    // Settings are written by the register model and read by preparation and the
    // grab thread under other locks, so they are atomics.
    std::atomic<std::uint32_t> m_width{0};
    std::atomic<std::uint32_t> m_height{0};
    std::atomic<std::uint32_t> m_offsetX{0};
    std::atomic<std::uint32_t> m_offsetY{0};
    std::atomic<std::uint32_t> m_pixelFormat{0};
    std::atomic<std::size_t> m_payloadSize{0};
    // The image size the driver granted at the preparation: a frame that reports
    // fewer bytes used is incomplete. Set before the grab thread starts.
    std::size_t m_imageSize = 0;
    std::atomic<std::uint64_t> m_totalGrabbedFrames{0};
    std::vector<std::shared_ptr<Buffer>> m_driverBuffers;
    std::atomic<std::int64_t> m_lostFrameCount{0};
};

}  // namespace V4lX
