// The camera's GenTL data stream "Stream0": the generic stream's capture hooks
// on top of the device's capture engine (V4lX::StreamGrabber). Buffers that the
// consumer queues are handed to the engine and parked in the filling queue; the
// engine's grab thread fills them and reports each one through OnBufferAvailable,
// and the consumer's next delivery takes the results back into the output queue.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "framework/DefaultStream.h"
#include "framework/EnumerationInfo.h"
#include "framework/WaitExEvent.h"
#include "v4lx/StreamGrabber.h"

class CameraDevicePort;
struct GrabResult;

class Stream : public CDefaultStream, public V4lX::StreamGrabber::IBufferAvailable {
public:
    // Capture states (m_captureState); everything up to kUnprepared means that
    // capturing is not prepared.
    enum CaptureState : int32_t { kClosed = 0, kCreated = 1, kUnprepared = 2, kPrepared = 3, kCapturing = 4 };

    // StreamLostFrameCount: the engine's lost-frame count, 8 bytes, read-only.
    static constexpr uint64_t kLostFrameCountAddress = 0xA10;

    // Neither the grabber nor the remote port is owned; both belong to the camera
    // device and outlive the stream. The stream refuses to open without them.
    Stream(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle, V4lX::StreamGrabber* grabber,
           CameraDevicePort* remotePort);
    ~Stream() override;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    GC_ERROR Open() override;
    void Close() override;
    void CreatePortInfo() override;
    GC_ERROR OnRegisterRead(uint64_t address, void* data, size_t size) override;

    // The engine's callback: sets the wake signal, nothing else (any thread, no lock).
    void OnBufferAvailable() override;

    CaptureState GetCaptureState() const { return static_cast<CaptureState>(m_captureState.load()); }

protected:
    boost::shared_ptr<CDefaultStreamBuffer> CreateBuffer(uint64_t index) override;
    GC_ERROR PrepareCapturing() override;
    GC_ERROR FlushFillingQueue(uint32_t target) override;
    GC_ERROR UnprepareCapturing() override;
    GC_ERROR StartCapturing() override;
    GC_ERROR StopCapturing() override;
    GC_ERROR RegisterBuffer(CDefaultStreamBuffer& buffer) override;
    GC_ERROR DeregisterBuffer(CDefaultStreamBuffer& buffer) override;
    GC_ERROR LowLevelQueueBuffer(CDefaultStreamBuffer& buffer) override;
    WaitExEvent* GetWakeObject() override;
    GC_ERROR LowLevelUpdateQueues() override;
    uint64_t GetPayloadSize() override;

private:
    // Takes every result from the engine into the buffers of the filling queue
    // and moves them to the target queue.
    GC_ERROR RetrieveBuffers(uint32_t target);
    // Fills the buffer's frame information from the engine's result.
    static void FillFromResult(CDefaultStreamBuffer& buffer, const GrabResult& result);
    // Common tail of the stop hooks: finishes the engine's capture.
    void FinishCapture();
    // Reads at most one pending byte from the wake signal.
    void DrainWake();
    void DumpQueues(const char* title);

    std::atomic<int32_t> m_captureState{kCreated};
    V4lX::StreamGrabber* m_pGrabber;
    CameraDevicePort* m_pRemotePort;
    WaitExEvent* m_pWakeEvent;
    // Capture was undone by the automatic stop after the requested number of
    // buffers: the consumer's DSStopAcquisition that follows has nothing left to
    // stop and succeeds. Module lock.
    bool m_stoppedAutomatically = false;
};
