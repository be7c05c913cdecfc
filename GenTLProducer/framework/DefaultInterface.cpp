/*
 * Serves a GenTL interface module over a list of device entries. Open declares the interface
 * register space, with hooks on the update-list, selector and selector-maximum registers that
 * route through OnRegisterRead and OnRegisterWrite. The device queries need an updated list and
 * update it themselves when it is not. Selecting a device by register copies that entry's texts
 * and access status into the selected-device registers, and OpenDevice hands creation to
 * CreateDevice. Public entry points take the module lock, and Close releases the devices,
 * unregisters the handle and lets the base Close empty the register space.
 */
#include "framework/DefaultInterface.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "capi/HandleRegistry.h"
#include "framework/InfoAnswer.h"
#include "framework/InfoString.h"
#include "framework/RegisterHookArgs.h"
#include "gentl/GenTLPrivate.h"

namespace {

// Access codes passed to the register declarations; read-write is the read and write bits
// combined.
constexpr uint32_t kRead = 1;
constexpr uint32_t kWrite = 2;
constexpr uint32_t kReadWrite = 3;

// The device registers start with the first text at Open, apart from the serial number.
// RefreshSelectedDevice writes the second text when the selector points past the list.
const char kNoDeviceAtOpen[] = "No device selected";
const char kNoDevice[] = "No Device selected";

// Stores a text in a string register of the given length the way it is declared:
// zero-filled, and cut without NUL when it does not fit with one (a 64-character
// serial number in a 64-byte register).
void StoreText(CRegisterMap& map, uint64_t address, size_t length, const std::string& text) {
    // Example: "ABC" in a 64-byte register gives 3 text bytes and 61 zeros, while a 70-character
    // text keeps only its first 64 bytes and no terminator.
    std::vector<char> bytes(length, '\0');
    memcpy(bytes.data(), text.data(), std::min(length, text.size()));
    map.WriteUnchecked(address, bytes.data(), bytes.size());
}

}  // namespace

// Instantiates the device entry here, matching the extern template declaration in the header, so
// other files do not instantiate it themselves.
template struct ChildEntry<DeviceEntryFields, IDevice, &DeviceEntryFields::device>;

CDefaultInterface::CDefaultInterface(const boost::shared_ptr<IEnumerationInfo>& interfaceInfo, uint64_t parentHandle)
    : CDefaultModule<IInterface>(parentHandle), interfaceInfo(interfaceInfo) {}

CDefaultInterface::~CDefaultInterface() {
    // Releases the device entries, closing any open device, before the interface information is
    // dropped.
    ReleaseAll(devices);
    interfaceInfo.reset();
}

GC_ERROR CDefaultInterface::Open() {
    Lock lock(mutex);
    // The base Open creates the port information, which DeclareDescription reads further down.
    CDefaultModule<IInterface>::Open();

    // Registers declared with this hook are served by OnRegisterRead and OnRegisterWrite rather
    // than by their stored value.
    IRegisterSpace* hook = this;
    const auto tlTypeValue =
        static_cast<uint32_t>(GetInfoInt32(interfaceInfo, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true));
    registerMap.DeclareString(kRegInterfaceID, kRead, GetInfoString(interfaceInfo, INTERFACE_INFO_ID, false).c_str(),
                              256, nullptr);
    registerMap.DeclareString(kRegInterfaceDisplayName, kRead,
                              GetInfoString(interfaceInfo, INTERFACE_INFO_DISPLAYNAME, false).c_str(), 256, nullptr);
    registerMap.DeclareUInt32(kRegDeviceUpdateList, kWrite, 0, hook);
    registerMap.DeclareUInt32(0x284, kRead, tlTypeValue, nullptr);
    registerMap.DeclareUInt32(0x288, kRead, 1, nullptr);
    registerMap.DeclareUInt32(0x28C, kRead, 5, nullptr);
    registerMap.DeclareUInt32(kRegDeviceSelectorMax, kRead, 0, hook);
    registerMap.DeclareString(kRegDeviceID, kRead, kNoDeviceAtOpen, 256, nullptr);
    registerMap.DeclareUInt32(0x480, kRead, 1, nullptr);
    registerMap.DeclareUInt32(kRegDeviceSelector, kReadWrite, 0, hook);
    registerMap.DeclareString(kRegDeviceVendorName, kRead, kNoDeviceAtOpen, 64, nullptr);
    registerMap.DeclareString(kRegDeviceModelName, kRead, kNoDeviceAtOpen, 64, nullptr);
    registerMap.DeclareString(0x508, kRead, GetInfoString(interfaceInfo, INTERFACE_INFO_TLTYPE, false).c_str(), 32,
                              nullptr);
    registerMap.DeclareUInt32(0x548, kRead, 0, nullptr);
    registerMap.DeclareUInt32(kRegDeviceAccessStatus, kRead, 0, nullptr);
    registerMap.DeclareString(kRegDeviceSerialNumber, kRead, kNoDevice, 64, nullptr);
    registerMap.DeclareUInt32(0x590, kRead, 0, nullptr);
    registerMap.DeclareUInt32(0x5A0, kRead, 1, nullptr);
    registerMap.DeclareUInt32(0x5A4, kRead, 5, nullptr);

    // Needs the port information that the base Open created; a port with no description gets no
    // document register.
    DeclareDescription(kRegDocument);
    // Set only after every register is declared.
    isOpen = true;
    return GC_ERR_SUCCESS;
}

void CDefaultInterface::Close() {
    Lock lock(mutex);
    // The handle is unregistered but the member keeps its value; the base Close then empties the
    // register space.
    interfaceInfo.reset();
    deviceSelector = 0;
    listUpdated = false;
    ReleaseAll(devices);
    if (handle != 0) {
        CHandleRegistry::Instance().Unregister(handle);
    }
    CDefaultModule<IInterface>::Close();
}

GC_ERROR CDefaultInterface::UpdateDeviceList(bool8_t* changed, uint64_t /*timeoutMs*/) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    // No change is ever reported: this base discovers nothing, and the timeout is not used.
    if (changed != nullptr) {
        *changed = 0;
    }
    // Keeps the selector inside the list: with 3 entries and a selector of 4 it becomes 2, and an
    // empty list gives 0.
    deviceSelector = std::min(deviceSelector, HighestDeviceIndex());
    registerMap.WriteUInt32(kRegDeviceSelector, deviceSelector);
    listUpdated = true;
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultInterface::GetNumDevices(uint32_t* count) {
    return WhileOpen([&] {
        // Before the first list update the count is unavailable rather than 0.
        if (!listUpdated) {
            return GC_ERR_NOT_AVAILABLE;
        }
        *count = static_cast<uint32_t>(devices.size());
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR CDefaultInterface::GetDeviceID(uint32_t index, char* buffer, size_t* size) {
    return WhileOpen([&] { return CopyEntryId(devices, index, buffer, size); });
}

GC_ERROR CDefaultInterface::GetDeviceInfo(const char* deviceId, DEVICE_INFO_CMD command, INFO_DATATYPE* type,
                                          void* buffer, size_t* size) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    // Updates the list on demand with a 1000 ms timeout; a failed update is returned as it is.
    if (!listUpdated) {
        const GC_ERROR status = UpdateDeviceList(nullptr, 1000);
        if (status != GC_ERR_SUCCESS) {
            return status;
        }
    }
    // An empty list answers as not initialised before any ID is looked up.
    if (devices.empty()) {
        return GC_ERR_NOT_INITIALIZED;
    }
    const auto entry = FindDeviceEntry(deviceId);
    if (entry == devices.end()) {
        return GC_ERR_INVALID_ID;
    }
    if (command == DEVICE_INFO_ACCESS_STATUS && entry->device) {
        // An open device answers with its own access status.
        return info::Int32(static_cast<int32_t>(entry->device->GetAccessStatus()), "DEVICE_INFO_ACCESS_STATUS", type,
                           buffer, size);
    }
    // Other commands, and the access status of a device that is not open, come from the
    // enumeration information.
    return entry->info->GetInfo(command, type, buffer, size);
}

GC_ERROR CDefaultInterface::OpenDevice(const char* deviceId, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* handleOut) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (!listUpdated) {
        const GC_ERROR status = UpdateDeviceList(nullptr, 1000);
        if (status != GC_ERR_SUCCESS) {
            return status;
        }
    }
    const auto entry = FindDeviceEntry(deviceId);
    if (entry == devices.end()) {
        return GC_ERR_INVALID_ID;
    }
    // A device can be open once; a second open of the same ID is refused.
    if (entry->device) {
        return GC_ERR_RESOURCE_IN_USE;
    }
    // The entry's position, counted the same way as the selector.
    const auto index = static_cast<uint64_t>(entry - devices.begin());
    const GC_ERROR status = CreateDevice(index, flags, handleOut);
    // Only when the opened device is the selected one does its access status go into the register.
    // The size check guards the index after CreateDevice ran.
    if (deviceSelector == index && index < devices.size()) {
        const DeviceEntry& opened = devices[index];
        registerMap.WriteUInt32(kRegDeviceAccessStatus, opened.device ? opened.device->GetAccessStatus() : 0);
    }
    return status;
}

GC_ERROR CDefaultInterface::CloseDevice(const char* deviceId) {
    return WhileOpen([&] { return CloseChild(devices, deviceId, GC_ERR_INVALID_ID); });
}

std::string CDefaultInterface::GetID() {
    Lock lock(mutex);
    return GetInfoString(interfaceInfo, INTERFACE_INFO_ID, false);
}

GC_ERROR CDefaultInterface::OnRegisterRead(uint64_t address, void* data, size_t size) {
    // Only the selector and its maximum are served live; other hooked addresses return not
    // implemented.
    if (address != kRegDeviceSelector && address != kRegDeviceSelectorMax) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    // The size check runs before the 4-byte copy into the caller's data.
    CheckHookArgsExactSize(data, size);
    const uint32_t value = address == kRegDeviceSelector ? deviceSelector : HighestDeviceIndex();
    memcpy(data, &value, sizeof(value));
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultInterface::OnRegisterWrite(uint64_t address, void* data, size_t size) {
    if (address == kRegDeviceUpdateList) {
        // The update's status is dropped and the write always succeeds; the written value is not
        // kept.
        UpdateDeviceList(nullptr, 500);
        return GC_ERR_SUCCESS;
    }
    if (address == kRegDeviceSelector) {
        CheckHookArgsMinimumSize(data, size);
        // The value is stored as written, without clamping; an index past the list shows the
        // no-device texts through RefreshSelectedDevice.
        memcpy(&deviceSelector, data, sizeof(deviceSelector));
        RefreshSelectedDevice(deviceSelector);
        return GC_ERR_SUCCESS;
    }
    return GC_ERR_NOT_IMPLEMENTED;
}

std::vector<DeviceEntry>::iterator CDefaultInterface::FindDeviceEntry(const char* deviceId) {
    return FindEntry(devices, deviceId);
}

void CDefaultInterface::RefreshSelectedDevice(uint32_t index) {
    // Every index of an empty list is out of range, and the access status then reads 0.
    if (index >= devices.size()) {
        StoreText(registerMap, kRegDeviceVendorName, 64, kNoDevice);
        StoreText(registerMap, kRegDeviceModelName, 64, kNoDevice);
        StoreText(registerMap, kRegDeviceID, 256, kNoDevice);
        StoreText(registerMap, kRegDeviceSerialNumber, 64, kNoDevice);
        registerMap.WriteUInt32(kRegDeviceAccessStatus, 0);
        return;
    }
    const DeviceEntry& entry = devices[index];
    // Copying the shared pointer keeps the information alive while its texts are read.
    const boost::shared_ptr<IEnumerationInfo> info = entry.info;
    StoreText(registerMap, kRegDeviceVendorName, 64, GetInfoString(info, DEVICE_INFO_VENDOR, false));
    StoreText(registerMap, kRegDeviceModelName, 64, GetInfoString(info, DEVICE_INFO_MODEL, false));
    StoreText(registerMap, kRegDeviceID, 256, GetInfoString(info, DEVICE_INFO_ID, false));
    // Unlike the three texts above, the serial number is asked for with the second GetInfoString
    // argument set to true.
    StoreText(registerMap, kRegDeviceSerialNumber, 64, GetInfoString(info, DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true));
    // A device that is not open shows access status 0.
    registerMap.WriteUInt32(kRegDeviceAccessStatus, entry.device ? entry.device->GetAccessStatus() : 0);
}

uint32_t CDefaultInterface::HighestDeviceIndex() const {
    // Example: 5 entries give 4.
    return HighestIndex(devices.size());
}
