// Interface module interface, driven by the IF* functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/IModule.h"

// Devices are reached by index only through GetDeviceID; info, open and close take the device ID
// text, so a caller turns an index into an ID first.
class IInterface : public IModule {
public:
    virtual GC_ERROR Open() = 0;
    virtual void Close() = 0;
    virtual GC_ERROR UpdateDeviceList(bool8_t* changed, uint64_t timeoutMs) = 0;
    virtual GC_ERROR GetNumDevices(uint32_t* count) = 0;
    virtual GC_ERROR GetDeviceID(uint32_t index, char* buffer, size_t* size) = 0;
    virtual GC_ERROR GetDeviceInfo(const char* deviceId, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                                   size_t* size) = 0;
    // Unlike the system's OpenInterface, opening a device also takes access flags.
    virtual GC_ERROR OpenDevice(const char* deviceId, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* handle) = 0;
    virtual GC_ERROR CloseDevice(const char* deviceId) = 0;
    virtual std::string GetID() = 0;
};
