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

    // The engine's callback, once for each result it files and once for a
    // capture failure or a device loss (any thread, no lock taken): counts it and
    // sets the wake signal unless the stream has taken the result already.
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
    // The engine's lost-frame count, as it stands.
    uint64_t GetUnderrunCount() override;
    // The device-lost error once the engine lost its device, the capture failure
    // once the engine's capture failed, else GC_ERR_NO_DATA.
    GC_ERROR EmptyOutputStatus() override;
    bool StopPending() override { return m_pGrabber != nullptr && m_pGrabber->IsDriverLeftOn(); }

private:
    // Takes every result from the engine into the buffers of the filling queue
    // and moves them to the target queue.
    GC_ERROR RetrieveBuffers(uint32_t target);
    // Fills the buffer's frame information from the engine's result.
    static void FillFromResult(CDefaultStreamBuffer& buffer, const GrabResult& result);
    // Common tail of the stop hooks: finishes the engine's capture; the failure
    // of the finish is recorded as the last error and returned.
    GC_ERROR FinishCapture();
    // Switches off a driver that an earlier finish left streaming or holding
    // buffers.
    GC_ERROR SwitchDriverOff();
    // Records a failed finish (status of the engine) as the last error, naming
    // the request the driver refused.
    GC_ERROR ReportFinishFailure(uint32_t status);
    // Counts one result taken from the engine; the wake byte is taken once every
    // announced result has been taken.
    void TookResult();
    // Forgets the results the balance still counts (flushed with the filling
    // queue or discarded by a new preparation) and takes the wake byte; a debt of
    // callbacks still to come stays.
    void ClearWake();
    // The wake byte for the results counted so far is to go: read it, or owe it
    // while its writer has not written it yet.
    void ReleaseWakeByte();
    // Reads the bytes owed, as far as they have been written. A lost device
    // or a failed capture keeps the signal set.
    void TakeOwedWakeBytes();
    void DumpQueues(const char* title);
    // The engine's capture failed: no frame comes until a stop, and the wake
    // signal stays set so that every wait ends at once with the failure. The
    // acquisition still counts as running (STREAM_INFO_IS_GRABBING) until then.
    bool CaptureFailed() const { return m_pGrabber != nullptr && m_pGrabber->HasCaptureFailed(); }
    // The engine lost its device: no frame comes any more, and the wake signal
    // stays set so that every wait ends at once with the device-lost error.
    bool DeviceLost() const { return m_pGrabber != nullptr && m_pGrabber->IsDeviceLost(); }
    // Records the device-lost error as the last error; -10001.
    static GC_ERROR ReportDeviceLost();
    // A failed engine call: the device-lost error when the engine has lost its
    // device by now, else the capture failure report of the step.
    GC_ERROR ReportGrabberFailure(const char* step, uint32_t status);

    std::atomic<int32_t> m_captureState{kCreated};
    V4lX::StreamGrabber* m_pGrabber;
    CameraDevicePort* m_pRemotePort;
    WaitExEvent* m_pWakeEvent;
    // The engine's callbacks minus the results taken. The callback that raises
    // the balance from 0 to 1 writes the wake signal's byte; the consumer's step
    // from 1 to 0 (or from any positive count to 0 in ClearWake) takes the byte
    // back. Neither side waits for the other.
    // - A result taken between the engine filing it and its callback leaves the
    //   balance at -1: the late callback brings it back to 0 and writes nothing.
    //   Only a finish, which waits for the grab thread, ends such a debt.
    // - A capture failure or a device loss counts once with no result behind it,
    //   and owed bytes are not taken while either stands: the signal stays set.
    // So the signal is set only while a result waits, or while the capture has
    // failed or the device is lost. The one wake-up to an empty output queue is
    // an owed byte arriving late, and that wake-up takes it.
    std::atomic<int64_t> m_wakeBalance{0};
    // Bytes to be taken that were not written yet when their turn came (their
    // writer was between counting and writing): read as soon as they are there.
    // Module lock.
    uint64_t m_wakeOwed = 0;
    // Capture was undone by the automatic stop after the requested number of
    // buffers: the consumer's DSStopAcquisition that follows has nothing left to
    // stop and succeeds. Module lock.
    bool m_stoppedAutomatically = false;
};
