// CDefaultInterface: the generic GenTL interface module. It keeps the list of
// discovered devices, answers the device enumeration and device info queries,
// opens and closes devices by ID and serves the interface register space with
// the device selector. The camera interface derives from it and supplies the
// port information, the discovery and the creation of device modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/ChildList.h"
#include "framework/DefaultModule.h"
#include "framework/DeviceInfo.h"
#include "framework/EnumerationInfo.h"
#include "framework/IDevice.h"
#include "framework/IInterface.h"
#include "framework/RegisterMap.h"

// The members of a DeviceEntry.
struct DeviceEntryFields {
    boost::shared_ptr<CDefaultDeviceInfo> info;
    boost::shared_ptr<IDevice> device;
    bool seen = false;
    bool isNew = true;
};

// One discovered device. Move-only: destroying an entry closes its open device
// (exceptions ignored).
using DeviceEntry = ChildEntry<DeviceEntryFields, IDevice, &DeviceEntryFields::device>;
extern template struct ChildEntry<DeviceEntryFields, IDevice, &DeviceEntryFields::device>;

class CDefaultInterface : public CDefaultModule<IInterface>, private IRegisterSpace {
public:
    // Interface register addresses.
    static constexpr uint64_t kRegInterfaceID = 0x0;
    static constexpr uint64_t kRegInterfaceDisplayName = 0x100;
    static constexpr uint64_t kRegDeviceUpdateList = 0x280;
    static constexpr uint64_t kRegDeviceSelectorMax = 0x290;
    static constexpr uint64_t kRegDeviceID = 0x380;
    static constexpr uint64_t kRegDeviceSelector = 0x484;
    static constexpr uint64_t kRegDeviceVendorName = 0x488;
    static constexpr uint64_t kRegDeviceModelName = 0x4C8;
    static constexpr uint64_t kRegDeviceAccessStatus = 0x54C;
    static constexpr uint64_t kRegDeviceSerialNumber = 0x550;
    static constexpr uint64_t kRegDocument = 0x700;

    CDefaultInterface(const boost::shared_ptr<IEnumerationInfo>& interfaceInfo, uint64_t parentHandle);
    ~CDefaultInterface() override;

    GC_ERROR Open() override;
    void Close() override;
    // Base list update: clamps the selector and marks the list updated.
    GC_ERROR UpdateDeviceList(bool8_t* changed, uint64_t timeoutMs) override;
    GC_ERROR GetNumDevices(uint32_t* count) override;
    GC_ERROR GetDeviceID(uint32_t index, char* buffer, size_t* size) override;
    GC_ERROR GetDeviceInfo(const char* deviceId, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                           size_t* size) override;
    GC_ERROR OpenDevice(const char* deviceId, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* handle) override;
    GC_ERROR CloseDevice(const char* deviceId) override;
    std::string GetID() override;
    void CreatePortInfo() override = 0;

protected:
    GC_ERROR OnRegisterWrite(uint64_t address, void* data, size_t size) override;
    GC_ERROR OnRegisterRead(uint64_t address, void* data, size_t size) override;
    // Creates, opens and registers the device of the entry at index, stores it in
    // the entry and writes its handle.
    virtual GC_ERROR CreateDevice(uint64_t index, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* handle) = 0;

    std::vector<DeviceEntry>::iterator FindDeviceEntry(const char* deviceId);
    // Fills the selected-device registers for the entry at index, or with
    // "No Device selected" when there is none.
    void RefreshSelectedDevice(uint32_t index);
    // Number of entries minus 1, 0 for an empty list.
    uint32_t HighestDeviceIndex() const;

    boost::shared_ptr<IEnumerationInfo> interfaceInfo;
    uint32_t deviceSelector = 0;
    bool listUpdated = false;
    std::vector<DeviceEntry> devices;
};
