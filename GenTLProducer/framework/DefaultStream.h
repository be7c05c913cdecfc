// Generic GenTL data stream: the buffer list with its five queues, buffer
// announcement, queueing and flushing, acquisition start and stop, delivery
// through the new-buffer event, the stream's information and register space.
// Everything that touches a capture engine is a hook of the concrete stream.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/BufferQueue.h"
#include "framework/DefaultModule.h"
#include "framework/DefaultStreamBuffer.h"
#include "framework/EnumerationInfo.h"
#include "framework/IRegisterSpace.h"
#include "framework/IStream.h"
#include "framework/RegisterMap.h"

class CEventNewBuffer;

class CDefaultStream : public CDefaultModule<IStream>, public IRegisterSpace {
public:
    // Queue ids of GetQueue and FlushQueues masks.
    enum QueueId : uint32_t { kAnnounced = 1, kInput = 2, kFilling = 4, kOutput = 8 };
    static constexpr size_t kDeliveredRecordSize = sizeof(EVENT_NEW_BUFFER_DATA);

    CDefaultStream(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle);
    ~CDefaultStream() override;

    GC_ERROR Open() override;
    void Close() override;

    GC_ERROR AllocAndAnnounceBuffer(uint64_t size, void* privateData, BUFFER_HANDLE* buffer) override;
    GC_ERROR AnnounceBuffer(void* memory, uint64_t size, void* privateData, BUFFER_HANDLE* buffer) override;
    GC_ERROR RevokeBuffer(BUFFER_HANDLE buffer, void** memory, void** privateData) override;
    GC_ERROR GetBufferID(uint32_t index, BUFFER_HANDLE* buffer) override;
    GC_ERROR GetInfo(STREAM_INFO_CMD command, INFO_DATATYPE* type, void* value, size_t* size) override;
    GC_ERROR QueueBuffer(BUFFER_HANDLE buffer) override;
    GC_ERROR FlushQueue(ACQ_QUEUE_TYPE operation) override;
    GC_ERROR StartAcquisition(ACQ_START_FLAGS flags, uint64_t count) override;
    GC_ERROR StopAcquisition(ACQ_STOP_FLAGS flags) override;
    GC_ERROR GetBufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, INFO_DATATYPE* type, void* value,
                           size_t* size) override;
    GC_ERROR GetBufferChunkData(BUFFER_HANDLE buffer, SINGLE_CHUNK_DATA* chunks, size_t* count) override;
    GC_ERROR GetNextDeliveredBuffer(void* data, size_t* size) override;
    GC_ERROR GetNumBufferParts(BUFFER_HANDLE buffer, uint32_t* count) override;
    GC_ERROR GetBufferPartInfo(BUFFER_HANDLE buffer, uint32_t part, BUFFER_PART_INFO_CMD command, INFO_DATATYPE* type,
                               void* value, size_t* size) override;
    std::string GetID() override;

    void CreatePortInfo() override = 0;

    // Only EVENT_NEW_BUFFER.
    GC_ERROR RegisterEvent(EVENT_TYPE type, EVENT_HANDLE* event) override;
    GC_ERROR UnregisterEvent(EVENT_TYPE type) override;

    // Register hooks: GC_ERR_SUCCESS for the stream's own registers, else
    // GC_ERR_INVALID_ADDRESS; no lock of their own.
    GC_ERROR OnRegisterWrite(uint64_t address, void* data, size_t size) override;
    GC_ERROR OnRegisterRead(uint64_t address, void* data, size_t size) override;

    // Delivery for the new-buffer event's extraction: waits for the module lock
    // unless the event is torn down meanwhile (GC_ERR_ABORT, once `tearingDown`
    // is raised and WakeDeliveryWaiters called), so that a teardown holding the
    // lock never waits for a waiter that waits for the lock.
    GC_ERROR DeliverToEvent(const std::atomic<bool>& tearingDown, void* data, size_t* size);
    void WakeDeliveryWaiters() { mutex.WakeWaiters(); }
    // The new-buffer event's other calls on the stream: call() under the module
    // lock, or GC_ERR_NOT_INITIALIZED once the event let go of the stream
    // (`gone` raised and WakeDeliveryWaiters called) before or while it waited.
    template <class Call>
    GC_ERROR RunForEvent(const std::atomic<bool>& gone, Call call) {
        if (!mutex.LockUnless(gone)) {
            return GC_ERR_NOT_INITIALIZED;
        }
        Lock lock(mutex, boost::adopt_lock);
        return gone ? GC_ERR_NOT_INITIALIZED : call();
    }

protected:
    // A new handle for the buffer at the index, never handed out before.
    virtual BUFFER_HANDLE MakeBufferHandle(uint64_t index);
    // The buffer's index, or all ones when the handle names no buffer of this stream.
    virtual uint64_t GetBufferIndex(BUFFER_HANDLE buffer);
    virtual GC_ERROR FlushQueues(uint32_t mask, uint32_t target);
    // The queue with the id; std::invalid_argument for any other id.
    virtual BufferQueue* GetQueue(uint32_t id);

    // Capture hooks of the concrete stream, called under the module lock.
    virtual boost::shared_ptr<CDefaultStreamBuffer> CreateBuffer(uint64_t index) = 0;
    virtual GC_ERROR PrepareCapturing() = 0;
    virtual GC_ERROR FlushFillingQueue(uint32_t target) = 0;
    virtual GC_ERROR UnprepareCapturing() = 0;
    virtual GC_ERROR StartCapturing() = 0;
    virtual GC_ERROR StopCapturing() = 0;
    virtual GC_ERROR RegisterBuffer(CDefaultStreamBuffer& buffer) = 0;
    virtual GC_ERROR DeregisterBuffer(CDefaultStreamBuffer& buffer) = 0;
    virtual GC_ERROR LowLevelQueueBuffer(CDefaultStreamBuffer& buffer) = 0;
    virtual WaitExEvent* GetWakeObject() = 0;
    virtual GC_ERROR LowLevelUpdateQueues() = 0;
    virtual uint64_t GetPayloadSize() = 0;
    // Lost frames (STREAM_INFO_NUM_UNDERRUN); a stream whose engine counts them
    // answers the engine's count.
    virtual uint64_t GetUnderrunCount() { return underrunCount; }
    // The answer of a delivery that finds the output queue empty: GC_ERR_NO_DATA,
    // on which the new-buffer event goes on waiting, or the error of a stream
    // whose source has ended for good, which ends the wait.
    virtual GC_ERROR EmptyOutputStatus() { return GC_ERR_NO_DATA; }
    // A stop could not switch the source off: a further DSStopAcquisition tries
    // again, also once the acquisition counts as stopped.
    virtual bool StopPending() { return false; }

    // The announced buffer the handle names, or null (revoked or foreign handle).
    CDefaultStreamBuffer* ResolveBuffer(BUFFER_HANDLE buffer);
    // ResolveBuffer for a call on the open stream, under the module lock:
    // GC_ERR_NOT_INITIALIZED while closed, GC_ERR_INVALID_HANDLE for a handle
    // ResolveBuffer refuses.
    GC_ERROR ResolveOpenBuffer(BUFFER_HANDLE buffer, CDefaultStreamBuffer*& object);
    // The consumer's handle for a buffer's handle value.
    static BUFFER_HANDLE AsBufferHandle(uint64_t value);

    boost::shared_ptr<IEnumerationInfo> info;
    std::vector<boost::shared_ptr<CDefaultStreamBuffer>> buffers;
    // The index of each announced buffer by its handle; a revoked buffer's
    // handle leaves, and a new announcement brings a new handle.
    std::unordered_map<uint64_t, uint64_t> bufferIndexes;
    BufferQueue freeQueue;
    BufferQueue announcedQueue;
    BufferQueue outputQueue;
    BufferQueue inputQueue;
    BufferQueue fillingQueue;
    uint64_t numToAcquire = 0;
    uint64_t deliveredCount = 0;
    uint64_t underrunCount = 0;
    uint32_t bufferHandlingMode = 0;
    bool acquiring = false;
    bool announceAnytimeEnable = false;
    bool autoBufferProperties = true;
    uint32_t maxNumBuffer = 100;
    uint32_t maxBufferSize = 1;
    boost::shared_ptr<CEventNewBuffer> newBufferEvent;

private:
    void DropEvent();
    uint32_t RegisterValue(uint64_t address);
};
