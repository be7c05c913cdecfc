// System (transport layer) module interface, driven by the TL* functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/IModule.h"

// The top module: it lists interfaces by index only in GetInterfaceID and takes their ID text for
// info, open and close, as the interface module does for devices.
class ISystem : public IModule {
public:
    virtual GC_ERROR Open() = 0;
    virtual void Close() = 0;
    // The transport layer's own info by TL_INFO_CMD; info about one interface goes through
    // GetInterfaceInfo by ID.
    virtual GC_ERROR GetInfo(TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) = 0;
    virtual GC_ERROR UpdateInterfaceList(bool8_t* changed, uint64_t timeoutMs) = 0;
    virtual GC_ERROR GetNumInterfaces(uint32_t* count) = 0;
    virtual GC_ERROR GetInterfaceID(uint32_t index, char* buffer, size_t* size) = 0;
    virtual GC_ERROR GetInterfaceInfo(const char* interfaceId, INTERFACE_INFO_CMD command, INFO_DATATYPE* type,
                                      void* buffer, size_t* size) = 0;
    virtual GC_ERROR OpenInterface(const char* interfaceId, IF_HANDLE* handle) = 0;
    virtual GC_ERROR CloseInterface(const char* interfaceId) = 0;
};
