// Port interface: what every object reachable through a port or module handle
// offers to GCGetPortInfo, GCGetPortURL(Info), GCReadPort and GCWritePort.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gentl/GenTL.h"

class IPort {
public:
    virtual ~IPort() = default;
    virtual GC_ERROR GetNumPortURLs(uint32_t* count) = 0;
    virtual GC_ERROR GetPortInfo(PORT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) = 0;
    virtual GC_ERROR GetPortURL(char* buffer, size_t* size) = 0;
    virtual GC_ERROR GetPortURLInfo(uint32_t index, URL_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                                    size_t* size) = 0;
    virtual GC_ERROR WritePort(uint64_t address, const void* buffer, size_t* size) = 0;
    virtual GC_ERROR ReadPort(uint64_t address, void* buffer, size_t* size) = 0;
};
