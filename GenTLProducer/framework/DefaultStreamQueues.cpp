// Buffer announcement, revocation, queueing and flushing of CDefaultStream.
#include <cstdint>
#include <stdexcept>

#include "capi/HandleRegistry.h"
#include "framework/DefaultStream.h"

namespace {

// The map key of a handle is its pointer bits; AsBufferHandle turns such a key back into a handle.
uint64_t HandleValue(BUFFER_HANDLE buffer) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer));
}

}  // namespace

BUFFER_HANDLE CDefaultStream::AsBufferHandle(uint64_t value) {
    return reinterpret_cast<BUFFER_HANDLE>(static_cast<uintptr_t>(value));
}

// NewBufferHandleValue supplies the key, and bufferIndexes maps it to the buffer's slot, which is
// how GetBufferIndex later finds the buffer.
BUFFER_HANDLE CDefaultStream::MakeBufferHandle(uint64_t index) {
    const uint64_t value = NewBufferHandleValue();
    bufferIndexes[value] = index;
    return AsBufferHandle(value);
}

// Buffer handles are never registered: the stream's own map is the only place
// that knows them, and a handle of any other kind names no buffer.
uint64_t CDefaultStream::GetBufferIndex(BUFFER_HANDLE buffer) {
    // A handle missing from the map gives UINT64_MAX, which ResolveBuffer rejects as out of range.
    const auto it = bufferIndexes.find(HandleValue(buffer));
    return it != bufferIndexes.end() ? it->second : UINT64_MAX;
}

CDefaultStreamBuffer* CDefaultStream::ResolveBuffer(BUFFER_HANDLE buffer) {
    const uint64_t index = GetBufferIndex(buffer);
    if (index >= buffers.size()) {
        return nullptr;
    }
    CDefaultStreamBuffer* object = buffers[index].get();
    // A revoked buffer waits in the free queue for reuse: its old handle is stale.
    return freeQueue.Contains(object) ? nullptr : object;
}

// When the stream is closed, `object` is left untouched, so callers set it to null first.
GC_ERROR CDefaultStream::ResolveOpenBuffer(BUFFER_HANDLE buffer, CDefaultStreamBuffer*& object) {
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    object = ResolveBuffer(buffer);
    return object == nullptr ? GC_ERR_INVALID_HANDLE : GC_ERR_SUCCESS;
}

// Only a single queue id is accepted; a combination of bits or an unknown id throws
// invalid_argument. FlushQueues therefore takes one target but a mask of sources.
BufferQueue* CDefaultStream::GetQueue(uint32_t id) {
    switch (id) {
        case kAnnounced:
            return &announcedQueue;
        case kInput:
            return &inputQueue;
        case kFilling:
            return &fillingQueue;
        case kOutput:
            return &outputQueue;
        default:
            throw std::invalid_argument("Argument for GetQueue() is invalid.");
    }
}

// Drains each queue selected by the mask into the target, skipping the target itself. The queues
// are taken in the order output, filling, input, announced, and buffers reach the target in that
// order. Only the filling step can fail, and its status is returned. A bad target throws before
// anything moves.
GC_ERROR CDefaultStream::FlushQueues(uint32_t mask, uint32_t target) {
    BufferQueue* to = GetQueue(target);
    GC_ERROR status = GC_ERR_SUCCESS;
    auto drain = [to](BufferQueue& from) {
        // The loop ends only because MoveToQueue takes the head out of `from`.
        while (from.head != nullptr) {
            BufferQueue::MoveToQueue(to, from.head);
        }
    };
    if ((mask & kOutput) != 0 && target != kOutput) {
        drain(outputQueue);
    }
    if ((mask & kFilling) != 0 && target != kFilling) {
        status = FlushFillingQueue(target);
    }
    if ((mask & kInput) != 0 && target != kInput) {
        drain(inputQueue);
    }
    if ((mask & kAnnounced) != 0 && target != kAnnounced) {
        drain(announcedQueue);
    }
    return status;
}

GC_ERROR CDefaultStream::FlushQueue(ACQ_QUEUE_TYPE operation) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    // Runs before the moves and, in the cases that break out of the switch, after them too; the
    // two cases that return directly skip the second call.
    LowLevelUpdateQueues();
    // While acquiring, the capture engine keeps filling the buffers it holds and
    // hands them back itself: a flush leaves the filling queue alone.
    const uint32_t filling = acquiring ? 0u : static_cast<uint32_t>(kFilling);
    GC_ERROR status = GC_ERR_SUCCESS;
    switch (operation) {
        case ACQ_QUEUE_INPUT_TO_OUTPUT:
            return FlushQueues(kInput | filling, kOutput);
        case ACQ_QUEUE_OUTPUT_DISCARD:
            return FlushQueues(kOutput, kAnnounced);
        case ACQ_QUEUE_ALL_TO_INPUT: {
            // Announced buffers join the input queue first, then output, then filling; the first
            // error is kept.
            status = FlushQueues(kAnnounced, kInput);
            const GC_ERROR second = FlushQueues(filling | kOutput, kInput);
            if (status == GC_ERR_SUCCESS) {
                status = second;
            }
            break;
        }
        case ACQ_QUEUE_UNQUEUED_TO_INPUT:
            status = FlushQueues(kAnnounced, kInput);
            break;
        case ACQ_QUEUE_ALL_DISCARD:
            status = FlushQueues(kOutput | filling | kInput | kAnnounced, kAnnounced);
            break;
        default:
            return GC_ERR_NOT_IMPLEMENTED;
    }
    LowLevelUpdateQueues();
    return status;
}

// This passes null memory, which skips the duplicate-address check. RevokeBuffer later reports
// null memory for a buffer that IsProducerAllocated.
GC_ERROR CDefaultStream::AllocAndAnnounceBuffer(uint64_t size, void* privateData, BUFFER_HANDLE* buffer) {
    return AnnounceBuffer(nullptr, size, privateData, buffer);
}

GC_ERROR CDefaultStream::AnnounceBuffer(void* memory, uint64_t size, void* privateData, BUFFER_HANDLE* buffer) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    *buffer = nullptr;
    // When announcing during acquisition is not enabled, announcing is refused with GC_ERR_BUSY
    // while acquiring, and *buffer stays null.
    if (!announceAnytimeEnable && acquiring) {
        return GC_ERR_BUSY;
    }
    if (memory != nullptr) {
        for (const auto& existing : buffers) {
            if (existing->GetBasePointer() == memory) {
                return GC_ERR_RESOURCE_IN_USE;
            }
        }
    }
    // A revoked slot is reused first. A new buffer is given buffers.size(), which is the slot it
    // takes after push_back, so buffers[index] finds it.
    if (freeQueue.Empty()) {
        boost::shared_ptr<CDefaultStreamBuffer> created = CreateBuffer(buffers.size());
        buffers.push_back(created);
        BufferQueue::MoveToQueue(&freeQueue, created.get());
    }
    // The buffer stays in the free queue until it is announced, so if Init or registration fails,
    // the slot stays free for the next announce.
    CDefaultStreamBuffer& object = static_cast<CDefaultStreamBuffer&>(*freeQueue.head);
    GC_ERROR status = object.Init(size, memory, privateData);
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    status = RegisterBuffer(object);
    if (status != GC_ERR_SUCCESS) {
        object.Deinit();
        return status;
    }
    BufferQueue::MoveToQueue(&announcedQueue, &object);
    *buffer = MakeBufferHandle(object.GetIndex());
    // The handle's key is stored so that RevokeBuffer can erase the map entry and GetBufferID can
    // return the handle.
    object.SetHandle(HandleValue(*buffer));
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::RevokeBuffer(BUFFER_HANDLE buffer, void** memory, void** privateData) {
    Lock lock(mutex);
    CDefaultStreamBuffer* object = nullptr;
    GC_ERROR status = ResolveOpenBuffer(buffer, object);
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    // Only a buffer that is announced and not queued may be revoked; a buffer in the input,
    // filling or output queue gives GC_ERR_BUSY.
    if (!announcedQueue.Contains(object)) {
        return GC_ERR_BUSY;
    }
    status = DeregisterBuffer(*object);
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    if (privateData != nullptr) {
        *privateData = object->GetUserPointer();
    }
    if (memory != nullptr) {
        *memory = object->IsProducerAllocated() ? nullptr : object->GetBasePointer();
    }
    // Erasing the key makes the old handle unknown, and moving the buffer into the free queue also
    // makes ResolveBuffer reject it.
    bufferIndexes.erase(object->GetHandle());
    object->Deinit();
    BufferQueue::MoveToQueue(&freeQueue, object);
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::QueueBuffer(BUFFER_HANDLE buffer) {
    Lock lock(mutex);
    CDefaultStreamBuffer* object = nullptr;
    const GC_ERROR status = ResolveOpenBuffer(buffer, object);
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    // A buffer that is already queued, filling or waiting in the output queue gives
    // GC_ERR_RESOURCE_IN_USE.
    if (!announcedQueue.Contains(object)) {
        return GC_ERR_RESOURCE_IN_USE;
    }
    return LowLevelQueueBuffer(*object);
}

GC_ERROR CDefaultStream::GetBufferID(uint32_t index, BUFFER_HANDLE* buffer) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    // Buffers in the free queue are skipped when counting. Example: with slots 0, 1 and 2 and slot
    // 1 revoked, index 1 returns slot 2's handle and index 2 gives GC_ERR_INVALID_INDEX.
    uint32_t counted = 0;
    for (const auto& object : buffers) {
        if (freeQueue.Contains(object.get())) {
            continue;
        }
        if (counted == index) {
            *buffer = AsBufferHandle(object->GetHandle());
            return GC_ERR_SUCCESS;
        }
        ++counted;
    }
    return GC_ERR_INVALID_INDEX;
}
