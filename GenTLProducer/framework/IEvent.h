// Event object interface: the target of the Event* functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gentl/GenTL.h"

// Derives from nothing, so unlike the modules an event has no port, handle or event-source role;
// the virtual destructor lets an owner delete it through this interface.
class IEvent {
public:
    virtual GC_ERROR GetData(void* buffer, size_t* size, uint64_t timeoutMs) = 0;
    virtual GC_ERROR GetInfo(EVENT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) = 0;
    virtual GC_ERROR GetDataInfo(const void* data, size_t dataSize, EVENT_DATA_INFO_CMD command, INFO_DATATYPE* type,
                                 void* buffer, size_t* size) = 0;
    virtual GC_ERROR Flush() = 0;
    virtual GC_ERROR Kill() = 0;
    virtual ~IEvent() = default;
};
