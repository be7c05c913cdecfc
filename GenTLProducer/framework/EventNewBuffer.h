// New-buffer event of a data stream (EVENT_NEW_BUFFER): its data, the record
// {buffer handle, private pointer}, is taken from the stream's output queue.
#pragma once

#include <atomic>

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

    std::atomic<CDefaultStream*> source_{nullptr};
};
