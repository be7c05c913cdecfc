// The GenTL device module of one camera. Opening it opens the camera through the
// capture library, opens the remote-device port with the camera's register model
// and offers the one data stream "Stream0". It reports a device reset of the
// camera, and the loss of its capture device while streaming, as the device-lost
// module event.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "framework/DefaultDevice.h"
#include "v4lx/Device.h"

class CameraDevicePort;
class CNodemapDeliveredEvent;

class Device : public CDefaultDevice, public V4lX::Device::ISurpriseRemoval {
public:
    static constexpr const char* kStreamId = "Stream0";
    // Module event raised for a device reset (DeviceLost), with the 32-bit value 1.
    static constexpr uint32_t kDeviceLostEventId = 0x1234;

    Device(const boost::shared_ptr<CDefaultDeviceInfo>& info, uint64_t parentHandle, DEVICE_ACCESS_FLAGS flags);
    // Closes the device, then releases the module event and the remote port.
    ~Device() override;

    GC_ERROR Open() override;
    // Under the module lock: remote port handle, remote port (joining its update
    // thread), module event, streams, camera, then the generic close.
    void Close() override;
    GC_ERROR GetPort(PORT_HANDLE* port) override;
    void CreatePortInfo() override;
    // EVENT_MODULE only, one at a time.
    GC_ERROR RegisterEvent(EVENT_TYPE type, EVENT_HANDLE* event) override;
    GC_ERROR UnregisterEvent(EVENT_TYPE type) override;

    // V4lX::Device::ISurpriseRemoval: runs in the thread that wrote the
    // DeviceReset register, or in the grab thread when the capture device is lost
    // while streaming; takes no lock of the device.
    void OnSurpriseRemoval() override;

protected:
    GC_ERROR CreateStream(uint64_t index, DS_HANDLE* handle) override;

private:
    V4lX::Device* m_pV4lDevice = nullptr;
    boost::shared_ptr<CameraDevicePort> m_pRemotePort;
    // Read by OnSurpriseRemoval without the module lock: accessed atomically.
    boost::shared_ptr<CNodemapDeliveredEvent> m_pModuleEvent;
    uint64_t m_hRemotePort = 0;
};
