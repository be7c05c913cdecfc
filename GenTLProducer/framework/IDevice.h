// Device module interface, driven by the Dev* functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/IModule.h"

// Streams are listed by index only through GetDataStreamID; opening and closing take the stream's
// ID text, and Close, unlike Open, reports no status.
class IDevice : public IModule {
public:
    virtual GC_ERROR Open() = 0;
    virtual void Close() = 0;
    virtual GC_ERROR GetNumDataStreams(uint32_t* count) = 0;
    virtual GC_ERROR GetDataStreamID(uint32_t index, char* buffer, size_t* size) = 0;
    virtual GC_ERROR GetPort(PORT_HANDLE* port) = 0;
    virtual GC_ERROR OpenDataStream(const char* streamId, DS_HANDLE* handle) = 0;
    virtual GC_ERROR CloseDataStream(const char* streamId) = 0;
    virtual uint32_t GetAccessStatus() = 0;
    virtual std::string GetID() = 0;
};
