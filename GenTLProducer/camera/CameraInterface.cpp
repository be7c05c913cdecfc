/*
 * Keeps the interface's device list in step with the capture library's discovery and mirrors the
 * selected camera into the interface register map. UpdateDeviceList works only on an open
 * interface and holds the interface mutex throughout; CreateDevice then opens the entry at an
 * index and registers it as a child of this interface.
 */
#include "camera/CameraInterface.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "camera/CameraDevice.h"
#include "camera/DeviceInfoMCM.h"
#include "capi/HandleRegistry.h"
#include "framework/PortInfo.h"
#include "v4lx/Enumerator.h"

namespace {

constexpr uint32_t kBigEndian = 1;

}  // namespace

Interface::Interface(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle)
    : CDefaultInterface(info, parentHandle) {}

Interface::~Interface() {
    CDefaultInterface::Close();
}

GC_ERROR Interface::UpdateDeviceList(bool8_t* changed, uint64_t /*timeoutMs*/) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    // Both flags are cleared first so that, after discovery, they hold only what this pass
    // reported.
    for (DeviceEntry& entry : devices) {
        entry.seen = false;
        entry.isNew = false;
    }
    EnumCollector collector(&devices);
    V4lX::Enumerator::Discover(&collector);

    // An entry goes only when this discovery neither reported nor added it and no device is open
    // on it, so an open camera that vanishes stays listed.
    const auto dropped = [](const DeviceEntry& entry) { return !entry.isNew && !entry.seen && !entry.device; };
    // changed is worked out before the erase below, which would otherwise remove the dropped
    // entries it counts; a null pointer just skips it.
    if (changed != nullptr) {
        const bool anyChange = std::any_of(devices.begin(), devices.end(),
                                           [&](const DeviceEntry& entry) { return dropped(entry) || entry.isNew; });
        *changed = anyChange ? 1 : 0;
    }
    listUpdated = true;
    devices.erase(std::remove_if(devices.begin(), devices.end(), dropped), devices.end());

    if (devices.empty()) {
        deviceSelector = 0;
        registerMap.WriteUInt32(kRegDeviceSelector, 0);
        registerMap.WriteUInt32(kRegDeviceSelectorMax, 0);
        registerMap.WriteString(kRegDeviceID, "No device selected");
        registerMap.WriteString(kRegDeviceVendorName, "No device selected");
        registerMap.WriteString(kRegDeviceModelName, "No device selected");
        registerMap.WriteString(kRegDeviceSerialNumber, "No Device selected");
        return GC_ERR_SUCCESS;
    }
    // Clamps a selector left past the end of a shrunken list to the highest remaining index before
    // the selected camera's registers are refreshed.
    deviceSelector = std::min(deviceSelector, HighestDeviceIndex());
    registerMap.WriteUInt32(kRegDeviceSelector, deviceSelector);
    RefreshSelectedDevice(deviceSelector);
    return GC_ERR_SUCCESS;
}

void Interface::CreatePortInfo() {
    portInfo.reset(new CDefaultPortInfo(kBigEndian, kId, "TLInterface", "InterfacePort", "Halvik", "XOLM", "1.0.0.0",
                                        "Custom", "Halvik XOLM GenTL Producer"));
}

GC_ERROR Interface::CreateDevice(uint64_t index, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* handle) {
    // at() throws std::out_of_range for an index past the list; the new device gets this
    // interface's handle as its parent.
    const boost::shared_ptr<CDefaultDeviceInfo> info = devices.at(index).info;
    return OpenAndRegisterChild(boost::make_shared<Device>(info, GetHandle(), flags), devices.at(index).device, handle);
}
