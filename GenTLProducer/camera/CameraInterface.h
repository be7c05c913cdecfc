// The camera system's one interface module, "MIPI CSI-2": every device-list update
// runs the capture library's discovery, and opening a device opens the camera.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "framework/DefaultInterface.h"

class Interface : public CDefaultInterface {
public:
    static constexpr const char* kId = "Halvik XOLM GenTL Interface Module";
    static constexpr const char* kDisplayName = "MIPI CSI-2";
    static constexpr uint32_t kTlTypeValue = 5;

    Interface(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle);
    // Closes every open device first.
    ~Interface() override;

    // Discovers the cameras anew; cameras no longer reported leave the list unless open.
    GC_ERROR UpdateDeviceList(bool8_t* changed, uint64_t timeoutMs) override;
    void CreatePortInfo() override;

protected:
    GC_ERROR CreateDevice(uint64_t index, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* handle) override;
};
