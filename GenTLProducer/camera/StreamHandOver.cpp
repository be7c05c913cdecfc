// The camera data stream's buffer hand-over: announcing buffers to the capture
// engine, queueing them to it, taking finished ones back with their frame
// information, flushing the filling queue and the engine's wake-up callback.

#include <cerrno>

#include <boost/make_shared.hpp>

#include "camera/Stream.h"
#include "camera/StreamBuffer.h"
#include "camera/V4lXFailure.h"
#include "framework/Trace.h"
#include "v4lx/GrabResult.h"

namespace {

constexpr uint32_t kStatusTooSmall = 14;
constexpr uint32_t kStatusTakenBack = 15;
constexpr uint64_t kPayloadTypeImage = 1;
constexpr uint64_t kPixelFormatNamespacePfnc32 = 4;

StreamBuffer& AsStreamBuffer(CDefaultStreamBuffer& buffer) {
    return static_cast<StreamBuffer&>(buffer);
}

void MarkIncomplete(CDefaultStreamBuffer& buffer, uint32_t status) {
    buffer.newData = false;
    buffer.incomplete = true;
    buffer.captureErrorCode = status;
}

}  // namespace

boost::shared_ptr<CDefaultStreamBuffer> Stream::CreateBuffer(uint64_t index) {
    return boost::make_shared<StreamBuffer>(index, GetHandle());
}

GC_ERROR Stream::RegisterBuffer(CDefaultStreamBuffer& buffer) {
    uint64_t id = 0;
    const uint32_t status = m_pGrabber->AnnounceBuffer(buffer.GetBasePointer(), buffer.GetSize(), &id);
    if (status != V4lX::kStatusOk) {
        return ReportV4lXFailure("Failed to register buffer", status);
    }
    AsStreamBuffer(buffer).m_grabBufferId = id;
    return GC_ERR_SUCCESS;
}

GC_ERROR Stream::DeregisterBuffer(CDefaultStreamBuffer& buffer) {
    StreamBuffer& object = AsStreamBuffer(buffer);
    const uint32_t status = m_pGrabber->RevokeBuffer(object.m_grabBufferId, nullptr);
    if (status != V4lX::kStatusOk) {
        return ReportV4lXFailure("Failed to deregister buffer", status);
    }
    object.m_grabBufferId = 0;
    return GC_ERR_SUCCESS;
}

GC_ERROR Stream::LowLevelQueueBuffer(CDefaultStreamBuffer& buffer) {
    DumpQueues("LowLevelQueueBuffer");
    if (DeviceLost()) {
        return ReportDeviceLost();
    }
    if (m_captureState.load() <= kUnprepared) {
        if (TraceEnabled(kTraceCapture, 4)) {
            TraceOut("Implicit prepare grab");
        }
        const GC_ERROR status = PrepareCapturing();
        if (status != GC_ERR_SUCCESS) {
            return status;
        }
    }
    if (buffer.GetSize() < GetPayloadSize()) {
        MarkIncomplete(buffer, kStatusTooSmall);
        BufferQueue::MoveToQueue(&outputQueue, &buffer);
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    buffer.Reset();
    const uint32_t status = m_pGrabber->QueueBuffer(AsStreamBuffer(buffer).m_grabBufferId, nullptr);
    if (status != V4lX::kStatusOk) {
        return ReportV4lXFailure("Failed to queue buffer", status);
    }
    BufferQueue::MoveToQueue(&fillingQueue, &buffer);
    return GC_ERR_SUCCESS;
}

GC_ERROR Stream::LowLevelUpdateQueues() {
    DumpQueues("Queues before LowLevelUpdateQueues");
    GC_ERROR status = GC_ERR_SUCCESS;
    const int32_t state = m_captureState.load();
    if (state == kCapturing) {
        status = RetrieveBuffers(kOutput);
    }
    if (status == GC_ERR_SUCCESS && state >= kPrepared) {
        const size_t total = inputQueue.count;
        int counter = 1;
        while (inputQueue.head != nullptr) {
            if (TraceEnabled(kTraceCapture, 4)) {
                TraceOut("Queueing %d / %zu", counter, total);
            }
            ++counter;
            status = LowLevelQueueBuffer(static_cast<CDefaultStreamBuffer&>(*inputQueue.head));
            if (status != GC_ERR_SUCCESS) {
                break;
            }
        }
    }
    DumpQueues("Queues after LowLevelUpdateQueues");
    return status;
}

GC_ERROR Stream::RetrieveBuffers(uint32_t target) {
    if (target == kFilling || fillingQueue.Empty()) {
        return GC_ERR_SUCCESS;
    }
    BufferQueue* to = GetQueue(target);
    for (;;) {
        GrabResult result;
        const uint32_t status = m_pGrabber->RetrieveResult(&result, nullptr);
        if (status == V4lX::kStatusNoResult) {
            // A wake byte found missing when taken has been written by now, unless its
            // writer is still on its way: then the next wake-up takes it.
            TakeOwedWakeBytes();
            return GC_ERR_SUCCESS;
        }
        if (status != V4lX::kStatusOk) {
            return ReportV4lXFailure("retrieve buffer failed", status);
        }
        TookResult();
        if (fillingQueue.head == nullptr) {
            // Cannot happen while the engine reports its buffers in queueing order:
            // the result has no buffer left to belong to, so it is dropped.
            continue;
        }
        CDefaultStreamBuffer& buffer = static_cast<CDefaultStreamBuffer&>(*fillingQueue.head);
        FillFromResult(buffer, result);
        BufferQueue::MoveToQueue(to, &buffer);
    }
}

void Stream::FillFromResult(CDefaultStreamBuffer& buffer, const GrabResult& result) {
    buffer.newData = true;
    buffer.incomplete = false;
    buffer.imagePresent = true;
    if (result.status != GrabResult::kGood) {
        buffer.incomplete = true;
        buffer.captureErrorCode = result.status;
    }
    // A short or flagged frame still wrote its bytes into the buffer: it tells
    // what it holds. A cancelled buffer holds nothing of a frame.
    if (result.status != GrabResult::kGood && result.status != GrabResult::kIncomplete &&
        result.status != GrabResult::kDriverError) {
        return;
    }
    // Only the bytes of this frame count, never the rest of the buffer.
    buffer.sizeFilled = result.filled;
    buffer.dataSize = result.filled;
    buffer.timestamp = result.timestamp;
    buffer.width = result.width;
    buffer.height = result.height;
    buffer.xOffset = result.offsetX;
    buffer.yOffset = result.offsetY;
    buffer.xPadding = 0;
    buffer.yPadding = 0;
    buffer.frameId = result.frameId;
    buffer.payloadType = kPayloadTypeImage;
    buffer.pixelFormat = result.pixelFormat;
    buffer.pixelFormatNamespace = kPixelFormatNamespacePfnc32;
    buffer.deliveredImageHeight = result.height;
}

GC_ERROR Stream::FlushFillingQueue(uint32_t target) {
    if (target == kFilling) {
        return GC_ERR_SUCCESS;
    }
    if (m_captureState.load() == kPrepared && m_pGrabber->IsArmed()) {
        // Prepared but not capturing (buffers queued before the start, or a failed
        // start): the engine still holds the buffers. Undo the preparation so that
        // it lets go of them; the next queued buffer prepares again.
        m_captureState.store(kUnprepared);
        FinishCapture();
        // The engine's cancelled results stand for the buffers flushed below.
        ClearWake();
    }
    BufferQueue* to = GetQueue(target);
    while (fillingQueue.head != nullptr) {
        CDefaultStreamBuffer& buffer = static_cast<CDefaultStreamBuffer&>(*fillingQueue.head);
        MarkIncomplete(buffer, kStatusTakenBack);
        BufferQueue::MoveToQueue(to, &buffer);
    }
    return GC_ERR_SUCCESS;
}

WaitExEvent* Stream::GetWakeObject() {
    return m_pWakeEvent;
}

uint64_t Stream::GetPayloadSize() {
    return m_pGrabber != nullptr ? m_pGrabber->GetPayloadSize() : 0;
}

void Stream::OnBufferAvailable() {
    if (m_pWakeEvent == nullptr) {
        errno = EINVAL;
        return;
    }
    if (m_wakeBalance.fetch_add(1, std::memory_order_acq_rel) == 0) {
        WaitExEventSetClear(m_pWakeEvent);
    }
}

void Stream::TookResult() {
    if (m_wakeBalance.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ReleaseWakeByte();
    }
}

void Stream::ReleaseWakeByte() {
    ++m_wakeOwed;
    TakeOwedWakeBytes();
}

void Stream::TakeOwedWakeBytes() {
    while (m_wakeOwed > 0 && !DeviceLost() && !CaptureFailed() && WaitExEventTakeByte(m_pWakeEvent)) {
        --m_wakeOwed;
    }
}

void Stream::DumpQueues(const char* title) {
    if (!TraceEnabled(kTraceQueue, 5)) {
        return;
    }
    TraceText(title);
    TraceOut("unqueued queue: %d input queue: %d to-fill queue: %d ouput queue: %d",
             static_cast<int>(announcedQueue.count), static_cast<int>(inputQueue.count),
             static_cast<int>(fillingQueue.count), static_cast<int>(outputQueue.count));
}
