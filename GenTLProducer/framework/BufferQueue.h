// One of a data stream's five buffer queues: a doubly linked list through the
// items' own links, with an optional signal that is set while it is not empty.
#pragma once

#include <cstdint>

#include "framework/QueueableStreamBuffer.h"
#include "framework/WaitExEvent.h"

struct BufferQueue {
    uint64_t count = 0;
    CQueueableStreamBuffer* head = nullptr;  // oldest item
    CQueueableStreamBuffer* tail = nullptr;  // newest item
    WaitExEvent* signal = nullptr;           // only the output queue has one

    bool Empty() const { return count == 0; }
    bool Contains(const CQueueableStreamBuffer* item) const { return item != nullptr && item->queue_ == this; }
    static CQueueableStreamBuffer* Next(const CQueueableStreamBuffer* item) { return item->next_; }

    // Unlinks the item from its queue (resetting that queue's signal when it
    // empties) and appends it here, setting this queue's signal. Moving an item
    // to its own queue moves it to the tail.
    static void MoveToQueue(BufferQueue* target, CQueueableStreamBuffer* item);
    // Unlinks the item from its queue, if any.
    static void Unlink(CQueueableStreamBuffer* item);
    // Unlinks every item.
    void UnlinkAll();
};
