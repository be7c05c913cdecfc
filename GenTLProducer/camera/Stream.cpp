// The camera data stream: life, port information, the lost-frame register and
// the capture state machine over the capture engine.
#include "camera/Stream.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "camera/V4lXFailure.h"
#include "framework/PortInfo.h"

Stream::Stream(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle, V4lX::StreamGrabber* grabber,
               CameraDevicePort* remotePort)
    : CDefaultStream(info, parentHandle),
      m_pGrabber(grabber),
      m_pRemotePort(remotePort),
      m_pWakeEvent(WaitExEventCreate()) {}

Stream::~Stream() {
    // A stream closed before has let go of the engine, which may be gone by now.
    if (m_captureState.load() != kClosed) {
        Close();
    }
    WaitExEventClose(m_pWakeEvent);
    m_pWakeEvent = nullptr;
}

GC_ERROR Stream::Open() {
    Lock lock(mutex);
    const GC_ERROR status = CDefaultStream::Open();
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    if (m_pGrabber == nullptr || m_pRemotePort == nullptr || m_pWakeEvent == nullptr) {
        return GC_ERR_ERROR;
    }
    const uint32_t opened = m_pGrabber->Open();
    if (opened != V4lX::kStatusOk) {
        return ReportGrabberFailure("Failed to open the stream", opened);
    }
    m_pGrabber->SetBufferAvailableListener(this);
    registerMap.DeclareUInt64(kLostFrameCountAddress, CRegisterMap::kReadOnly, 0, this);
    return GC_ERR_SUCCESS;
}

void Stream::Close() {
    Lock lock(mutex);
    // The base's first step finishes a running capture (streaming off, grab thread
    // joined) before it releases the buffers.
    CDefaultStream::Close();
    if (m_captureState.exchange(kClosed) == kClosed || m_pGrabber == nullptr) {
        return;
    }
    // The engine outlives the stream: it must not call back into it any more.
    m_pGrabber->SetBufferAvailableListener(nullptr);
    m_pGrabber->Close();
}

void Stream::CreatePortInfo() {
    portInfo.reset(new CDefaultPortInfo(1, "Halvik XOLM GenTL Stream Port", "TLDataStream", "StreamPort", "Halvik",
                                        "XOLM", "1.0.0.0", "Custom", "Halvik XOLM GenTL Producer"));
}

GC_ERROR Stream::OnRegisterRead(uint64_t address, void* data, size_t size) {
    const GC_ERROR status = CDefaultStream::OnRegisterRead(address, data, size);
    if (status == GC_ERR_SUCCESS || address != kLostFrameCountAddress) {
        return status;
    }
    if (data == nullptr) {
        throw std::invalid_argument("pUiRegisterData is not valid.");
    }
    if (size != sizeof(uint64_t)) {
        throw std::invalid_argument("uiRegisterDataSize not match needed size");
    }
    const int64_t lost = static_cast<int64_t>(GetUnderrunCount());
    std::memcpy(data, &lost, sizeof lost);
    return GC_ERR_SUCCESS;
}

uint64_t Stream::GetUnderrunCount() {
    // The engine counts lost frames as they happen; each preparation of a capture
    // starts the count afresh.
    return static_cast<uint64_t>(m_pGrabber->GetLostFrameCount());
}

GC_ERROR Stream::PrepareCapturing() {
    if (m_captureState.load() >= kPrepared) {
        return GC_ERR_SUCCESS;
    }
    if (DeviceLost()) {
        return ReportDeviceLost();
    }
    const uint32_t status = m_pGrabber->PrepareCapture();
    if (status != V4lX::kStatusOk) {
        return ReportGrabberFailure("Failed to prepare capturing", status);
    }
    // The preparation discarded the engine's old results; no grab thread runs yet.
    ClearWake();
    m_captureState.store(kPrepared);
    m_stoppedAutomatically = false;
    return GC_ERR_SUCCESS;
}

GC_ERROR Stream::StartCapturing() {
    if (m_captureState.load() != kPrepared) {
        return GC_ERR_ERROR;
    }
    if (DeviceLost()) {
        return ReportDeviceLost();
    }
    const uint32_t status = m_pGrabber->startCapturing();
    if (status != V4lX::kStatusOk) {
        return ReportGrabberFailure("Failed to start capturing", status);
    }
    m_captureState.store(kCapturing);
    return GC_ERR_SUCCESS;
}

GC_ERROR Stream::StopCapturing() {
    const int32_t state = m_captureState.load();
    if (state <= kUnprepared) {
        const bool stopped = m_stoppedAutomatically;
        m_stoppedAutomatically = false;
        if (m_pGrabber->IsDriverLeftOn()) {
            return SwitchDriverOff();
        }
        return stopped ? GC_ERR_SUCCESS : GC_ERR_ERROR;
    }
    GC_ERROR status = GC_ERR_SUCCESS;
    if (state == kCapturing) {
        m_captureState.store(kPrepared);
        status = FinishCapture();
    }
    FlushQueues(kFilling, kInput);
    ClearWake();
    return status;
}

GC_ERROR Stream::UnprepareCapturing() {
    if (m_captureState.load() > kUnprepared) {
        // Still acquiring: the base stops by itself once the requested number of
        // buffers has been delivered.
        m_stoppedAutomatically = acquiring;
        m_captureState.store(kUnprepared);
        FinishCapture();
        FlushQueues(kFilling, kInput);
        ClearWake();
    }
    return fillingQueue.Empty() ? GC_ERR_SUCCESS : GC_ERR_ERROR;
}

GC_ERROR Stream::FinishCapture() {
    GC_ERROR result = GC_ERR_SUCCESS;
    if (m_pGrabber->IsOpen() && m_pGrabber->IsArmed()) {
        const uint32_t status = m_pGrabber->finishCapturing();
        if (status != V4lX::kStatusOk) {
            result = ReportFinishFailure(status);
        }
    }
    // Only an engine that is still armed may take the input queue: a finished one
    // holds no driver buffers, and buffers queued to it would stay queued there
    // while the stream flushes them back to its input queue.
    if (m_pGrabber->IsArmed()) {
        LowLevelUpdateQueues();
    }
    return result;
}

GC_ERROR Stream::SwitchDriverOff() {
    const uint32_t status = m_pGrabber->SwitchDriverOff();
    return status == V4lX::kStatusOk ? GC_ERR_SUCCESS : ReportFinishFailure(status);
}

GC_ERROR Stream::ReportFinishFailure(uint32_t status) {
    if (status == V4lX::kStatusRequestFailed) {
        return ReportRequestFailure("Failed to finish capturing", m_pGrabber->FinishRefusal());
    }
    return ReportV4lXFailure("Failed to finish capturing", status);
}

void Stream::ClearWake() {
    // Only what the balance holds is forgotten. A negative balance is owed to the
    // engine: results taken before their callbacks ran. Those callbacks still
    // come (a finish waits for them) and must then raise the balance to no more
    // than 0; forgetting the debt would let them write a byte no result stands for.
    int64_t balance = m_wakeBalance.load(std::memory_order_acquire);
    while (balance > 0 &&
           !m_wakeBalance.compare_exchange_weak(balance, 0, std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
    if (balance > 0) {
        ReleaseWakeByte();
    } else {
        TakeOwedWakeBytes();
    }
}

GC_ERROR Stream::ReportDeviceLost() {
    return ReportV4lXFailure("Device lost", V4lX::kStatusDeviceLost);
}

GC_ERROR Stream::ReportGrabberFailure(const char* step, uint32_t status) {
    // A request that found the device gone failed for that reason alone.
    return DeviceLost() ? ReportDeviceLost() : ReportV4lXFailure(step, status);
}

GC_ERROR Stream::EmptyOutputStatus() {
    if (DeviceLost()) {
        return ReportDeviceLost();
    }
    // The capture failed: every wait ends at once with its cause until a stop.
    if (CaptureFailed()) {
        return ReportRequestFailure("Capture failed", m_pGrabber->CaptureFailure());
    }
    // With no buffer in the engine's hands no result can come: nothing the
    // balance counts can be taken any more, and owed bytes that arrived go.
    if (m_captureState.load() != kCapturing || fillingQueue.Empty()) {
        ClearWake();
    }
    return GC_ERR_NO_DATA;
}
