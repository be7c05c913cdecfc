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
    // Whether the signal holds its byte: only the queue sets and resets it, under
    // its owner's lock, so it knows without asking the pipe.
    bool signalled = false;
    // While held (SignalHold), moves leave the signal as it is.
    bool signalHeld = false;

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
    // Sets the signal when the queue has items and resets it when it has none,
    // unless it is held.
    void UpdateSignal();
    // Gives the queue a new signal (or none), clear and then brought in line.
    void ReplaceSignal(WaitExEvent* replacement);

    // Holds the queue's signal still while its owner moves items that no other
    // thread can see: the owner's lock is held from before the first move until
    // after the last. A signal that would be set and reset again within the hold
    // is not touched at all; the end of the hold brings it in line with the queue.
    class SignalHold {
    public:
        explicit SignalHold(BufferQueue& queue) : queue_(queue), outer_(!queue.signalHeld) { queue.signalHeld = true; }
        ~SignalHold() {
            if (outer_) {
                queue_.signalHeld = false;
                queue_.UpdateSignal();
            }
        }
        SignalHold(const SignalHold&) = delete;
        SignalHold& operator=(const SignalHold&) = delete;

    private:
        BufferQueue& queue_;
        bool outer_;
    };
};
