// Device info record of a discovered camera and the collector that merges each
// discovery into the interface's device list.
#pragma once

#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/DefaultInterface.h"
#include "framework/DeviceInfo.h"
#include "v4lx/Enumerator.h"

// The GenTL device information of one camera, built from its discovery record,
// which it keeps for opening the camera.
class CDeviceInfoMCM : public CDefaultDeviceInfo {
public:
    explicit CDeviceInfoMCM(const V4lX::DeviceDiscoveryInfo& discovery);
    ~CDeviceInfoMCM() override;

    // A copy sharing this record's discovery record.
    boost::shared_ptr<IEnumerationInfo> Clone() const override;

    const V4lX::DeviceDiscoveryInfo& GetDiscoveryInfo() const { return *discovery_; }

    // The serial number shown for a camera: the part after the first ":", else all.
    static std::string SerialNumberOf(const std::string& serialNumber);

private:
    CDeviceInfoMCM(const CDeviceInfoMCM&) = default;

    std::shared_ptr<V4lX::DeviceDiscoveryInfo> discovery_;
};

// Merges the cameras one discovery reports into a device list: a camera already
// listed (same ID) is marked seen, any other is appended as new.
class EnumCollector : public V4lX::Enumerator::Callee {
public:
    explicit EnumCollector(std::vector<DeviceEntry>* devices) : devices_(devices) {}

    void OnDevice(const V4lX::DeviceDiscoveryInfo* info) override;

private:
    std::vector<DeviceEntry>* devices_;
};
