// Module event of a device (EVENT_MODULE): the device pushes module events into
// a queue of its own, from which EventGetData reads them oldest first.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <boost/thread/recursive_mutex.hpp>

#include "framework/DefaultEvent.h"

class CNodemapDeliveredEvent : public CDefaultEvent {
public:
    static constexpr uint32_t kMagic = 0x84F29E31;
    static constexpr size_t kHeaderSize = 8;

    explicit CNodemapDeliveredEvent(uint64_t maxDataSize);
    ~CNodemapDeliveredEvent() override;

    GC_ERROR GetInfo(EVENT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) override;
    GC_ERROR GetDataInfo(const void* data, size_t dataSize, EVENT_DATA_INFO_CMD command, INFO_DATATYPE* type,
                         void* buffer, size_t* size) override;
    GC_ERROR Flush() override;
    bool Deinit() override;
    GC_ERROR ExtractEventData(void* buffer, size_t* size) override;

    // Creates the queue's signal and watches it; GC_ERR_RESOURCE_IN_USE the second time.
    GC_ERROR Init();
    // Queues {magic, eventId, data zero-padded to maxDataSize}; larger data is dropped.
    void PushEvent(uint32_t eventId, const void* data, uint64_t size);
    void ClearQueue();

private:
    using CDefaultEvent::Init;

    const uint64_t maxDataSize_;
    std::deque<std::vector<uint8_t>> items_;
    boost::recursive_mutex queueMutex_;
    WaitExEvent* signal_ = nullptr;  // set while items_ is not empty
};
