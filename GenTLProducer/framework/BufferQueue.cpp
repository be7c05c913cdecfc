/*
 * Keeps the intrusive links and the signal of the buffer queues in step. MoveToQueue unlinks an
 * item from whatever queue holds it and appends it at the target's tail. Unlink and UnlinkAll take
 * items out. Every count change then goes through UpdateSignal, which touches the event only when
 * the wanted state differs from the recorded one and no SignalHold is active.
 */
#include "framework/BufferQueue.h"

#include "framework/Trace.h"

void BufferQueue::Unlink(CQueueableStreamBuffer* item) {
    BufferQueue* old = item->queue_;
    if (old == nullptr) {
        return;
    }
    // A null prev_ marks the head and a null next_ marks the tail, so the queue's own end pointers
    // are patched instead of a neighbour's.
    if (item->prev_ != nullptr) {
        item->prev_->next_ = item->next_;
    } else {
        old->head = item->next_;
    }
    if (item->next_ != nullptr) {
        item->next_->prev_ = item->prev_;
    } else {
        old->tail = item->prev_;
    }
    --old->count;
    item->next_ = item->prev_ = nullptr;
    item->queue_ = nullptr;
    // Only the step to empty can change the signal here, because a queue that still has items
    // keeps it set.
    if (old->count == 0) {
        old->UpdateSignal();
    }
}

void BufferQueue::MoveToQueue(BufferQueue* target, CQueueableStreamBuffer* item) {
    BufferQueue* old = item->queue_;
    if (old != nullptr) {
        Unlink(item);
        if (TraceEnabled(kTraceQueue, 6)) {
            TraceOut("new Queue=%p old Queue=%p Item=%p", static_cast<void*>(target), static_cast<void*>(old),
                     static_cast<void*>(item));
        }
    } else if (TraceEnabled(kTraceQueue, 6)) {
        TraceOut("New item: new Queue=%p Item=%p", static_cast<void*>(target), static_cast<void*>(item));
    }
    // The item was unlinked above, so a move within its own queue sees the shortened tail and puts
    // the item at the end exactly once.
    item->prev_ = target->tail;
    item->next_ = nullptr;
    if (target->tail != nullptr) {
        target->tail->next_ = item;
    } else {
        target->head = item;
    }
    target->tail = item;
    item->queue_ = target;
    ++target->count;
    target->UpdateSignal();
}

void BufferQueue::UnlinkAll() {
    while (head != nullptr) {
        Unlink(head);
    }
}

void BufferQueue::UpdateSignal() {
    const bool wanted = count != 0;
    // signalled records the last state written, so repeated moves within a non-empty queue make no
    // event call.
    if (signal == nullptr || signalHeld || signalled == wanted) {
        return;
    }
    if (wanted) {
        WaitExEventSetClear(signal);
    } else {
        WaitExEventReset(signal);
    }
    signalled = wanted;
}

void BufferQueue::ReplaceSignal(WaitExEvent* replacement) {
    WaitExEventClose(signal);
    signal = replacement;
    // Cleared first, so the UpdateSignal below sets the new signal when the queue already has
    // items.
    signalled = false;
    UpdateSignal();
}
