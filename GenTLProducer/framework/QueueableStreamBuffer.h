// Queue item part of a stream buffer: the intrusive links through which a buffer
// sits in at most one of its data stream's queues.
#pragma once

#include <cstdint>

#include "framework/IStreamBuffer.h"

struct BufferQueue;

class CQueueableStreamBuffer : public IStreamBuffer {
public:
    explicit CQueueableStreamBuffer(uint64_t index) : index_(index) {}

    uint64_t GetIndex() const { return index_; }
    BufferQueue* GetQueue() const { return queue_; }

private:
    friend struct BufferQueue;
    CQueueableStreamBuffer* next_ = nullptr;  // towards the tail, null at the tail
    CQueueableStreamBuffer* prev_ = nullptr;  // towards the head, null at the head
    BufferQueue* queue_ = nullptr;            // the queue the item is in, null when none
    const uint64_t index_;                    // position in the owning stream's buffer list
};
