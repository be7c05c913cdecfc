// New-buffer event of a data stream (EVENT_NEW_BUFFER): its data, the record
// {buffer handle, private pointer}, is taken from the stream's output queue.
// The event does not own the stream: a call that reaches the stream counts as
// a user, and Deinit, which the stream runs before it goes, waits until the
// users have left; a user that waits for the stream's lock meanwhile gives up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "framework/DefaultEvent.h"

class CDefaultStream;

class CEventNewBuffer : public CDefaultEvent {
public:
    CEventNewBuffer() = default;
    ~CEventNewBuffer() override;

    GC_ERROR GetInfo(EVENT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) override;
    GC_ERROR GetDataInfo(const void* data, size_t dataSize, EVENT_DATA_INFO_CMD command, INFO_DATATYPE* type,
                         void* buffer, size_t* size) override;
    // Moves every undelivered buffer back to the announced queue.
    GC_ERROR Flush() override;
    bool Deinit() override;
    GC_ERROR ExtractEventData(void* buffer, size_t* size) override;

    // Watches the given signals on behalf of the stream, which holds the event.
    GC_ERROR Init(CDefaultStream* stream, WaitExEvent** objects, uint64_t count);

protected:
    // Wakes a waiter that waits for the stream's lock, so that it leaves.
    void OnTeardown() override;

private:
    using CDefaultEvent::Init;

    // Runs call on the stream under its lock as a user: GC_ERR_NOT_INITIALIZED
    // when the event has no stream or loses it before the lock is taken.
    template <class Call>
    GC_ERROR WithSource(Call call);

    std::atomic<CDefaultStream*> source_{nullptr};
    // Guards the user count and the hand-over of source_ in Deinit (a leaf lock).
    std::mutex usersMutex_;
    std::condition_variable usersLeft_;
    size_t users_ = 0;
    // Raised by Deinit: a user waiting for the stream's lock gives up.
    std::atomic<bool> sourceGone_{false};
};
