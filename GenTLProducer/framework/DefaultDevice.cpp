/*
 * Implements the generic device module's lifetime and register space. Open declares the device
 * registers from the info record. The stream selector and the event notification are routed
 * through this object's read and write hooks. Close releases the stream entries and unregisters
 * the handle. Streams are found by ID in the entry list, and CreateStream is left to the derived
 * device. The DeviceLost notification state sits in an atomic, so TestAndResetState can use it
 * without the module mutex.
 */
#include "framework/DefaultDevice.h"

#include <cstring>
#include <stdexcept>

#include "capi/HandleRegistry.h"
#include "framework/InfoString.h"
#include "framework/RegisterHookArgs.h"
#include "gentl/GenTLPrivate.h"

namespace {

constexpr uint32_t kRead = 1;
constexpr uint32_t kReadWrite = 3;

// Requested flags map to the reported status. CONTROL and EXCLUSIVE both give read-write, and any
// value not named in the switch gives DEVICE_ACCESS_STATUS_UNKNOWN.
uint32_t AccessStatusFor(DEVICE_ACCESS_FLAGS flags) {
    switch (flags) {
        case DEVICE_ACCESS_NONE:
            return DEVICE_ACCESS_STATUS_NOACCESS;
        case DEVICE_ACCESS_READONLY:
            return DEVICE_ACCESS_STATUS_READONLY;
        case DEVICE_ACCESS_CONTROL:
        case DEVICE_ACCESS_EXCLUSIVE:
            return DEVICE_ACCESS_STATUS_READWRITE;
        default:
            return DEVICE_ACCESS_STATUS_UNKNOWN;
    }
}

}  // namespace

// Explicit instantiation matching the extern template in the header, so the entry's members are
// compiled in this file.
template struct ChildEntry<StreamEntryFields, IStream, &StreamEntryFields::stream>;

CDefaultDevice::CDefaultDevice(const boost::shared_ptr<CDefaultDeviceInfo>& deviceInfo, uint64_t parentHandle,
                               DEVICE_ACCESS_FLAGS flags)
    : CDefaultModule<IDevice>(parentHandle), deviceInfo(deviceInfo), accessStatus(AccessStatusFor(flags)) {}

// Releasing the entries closes every stream still open, ignoring exceptions from their Close.
CDefaultDevice::~CDefaultDevice() {
    deviceInfo.reset();
    ReleaseAll(streams);
}

GC_ERROR CDefaultDevice::Open() {
    Lock lock(mutex);
    // Copied into the base interface pointer so the info helpers, which take an IEnumerationInfo,
    // can read the device record.
    const boost::shared_ptr<IEnumerationInfo> info = deviceInfo;
    auto text = [&info](int32_t command, bool isPrivate) { return GetInfoString(info, command, isPrivate); };
    IRegisterSpace* hook = this;
    // Three streams give 2; no streams and one stream both give 0.
    const uint32_t lastStream = HighestIndex(streams.size());

    // The hook is this object, whose OnRegisterRead and OnRegisterWrite serve this address from
    // streamSelector.
    registerMap.DeclareUInt32(kRegStreamSelector, kReadWrite, 0, hook);
    registerMap.DeclareUInt32(kRegStreamSelectorMax, kReadWrite, lastStream, nullptr);
    // Starts with the same text RefreshSelectedStream writes for a selector past the list.
    registerMap.DeclareString(kRegStreamID, kRead, "No Stream selected", 256, nullptr);
    registerMap.DeclareString(0x108, kRead, text(DEVICE_INFO_ID, false).c_str(), 256, nullptr);
    registerMap.DeclareString(0x208, kRead, text(DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true).c_str(), 256, nullptr);
    registerMap.DeclareString(0x308, kRead, text(DEVICE_INFO_VENDOR, false).c_str(), 256, nullptr);
    registerMap.DeclareString(0x408, kRead, text(DEVICE_INFO_MODEL, false).c_str(), 256, nullptr);
    registerMap.DeclareString(0x508, kRead, text(DEVICE_PRIVATE_INFO_PRODUCT, true).c_str(), 256, nullptr);
    registerMap.DeclareString(0x608, kRead, text(DEVICE_PRIVATE_INFO_VERSION, true).c_str(), 256, nullptr);
    registerMap.DeclareString(0x708, kRead, text(DEVICE_PRIVATE_INFO_MANUFACTURER, true).c_str(), 256, nullptr);
    registerMap.DeclareUInt32(
        0x808, kRead, static_cast<uint32_t>(GetInfoInt32(info, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true)), nullptr);
    registerMap.DeclareString(0x840, kRead, text(DEVICE_INFO_DISPLAYNAME, false).c_str(), 256, nullptr);
    registerMap.DeclareUInt32(kRegDeviceAccessStatus, kRead, 1, nullptr);
    registerMap.DeclareUInt32(0x944, kRead, 2, nullptr);
    registerMap.DeclareUInt32(0x948, kRead, 2, nullptr);
    registerMap.DeclareUInt32(0x94C, kReadWrite, 1, nullptr);
    registerMap.DeclareString(0x950, kRead, text(DEVICE_INFO_USER_DEFINED_NAME, false).c_str(), 64, nullptr);
    registerMap.DeclareUInt32(kRegEventSelector, kReadWrite, 0, nullptr);
    // Starts Off, matching the initial value of deviceLostNotification, which the hooks read and
    // write for this address.
    registerMap.DeclareUInt32(kRegEventNotification, kReadWrite, kNotificationOff, hook);
    // Pure virtual here; the derived device supplies the port information.
    CreatePortInfo();

    DeclareDescription(kRegDocument);
    // isOpen is set only after every register has been declared.
    isOpen = true;
    return GC_ERR_SUCCESS;
}

void CDefaultDevice::Close() {
    Lock lock(mutex);
    // Streams are closed before the device record is dropped.
    ReleaseAll(streams);
    deviceInfo.reset();
    streamSelector = 0;
    accessStatus = 0;
    if (handle != 0) {
        CHandleRegistry::Instance().Unregister(handle);
    }
    CDefaultModule<IDevice>::Close();
}

GC_ERROR CDefaultDevice::GetNumDataStreams(uint32_t* count) {
    return WhileOpen([&] {
        *count = static_cast<uint32_t>(streams.size());
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR CDefaultDevice::GetDataStreamID(uint32_t index, char* buffer, size_t* size) {
    return WhileOpen([&] { return CopyEntryId(streams, index, buffer, size); });
}

GC_ERROR CDefaultDevice::OpenDataStream(const char* streamId, DS_HANDLE* handleOut) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    // The lookup, the in-use check and CreateStream all run under one hold of the module mutex. Of
    // two concurrent opens of one ID, only the first creates a stream; the second gets
    // GC_ERR_RESOURCE_IN_USE.
    const auto entry = FindStreamEntry(streamId);
    if (entry == streams.end()) {
        return GC_ERR_INVALID_PARAMETER;
    }
    if (entry->stream) {
        return GC_ERR_RESOURCE_IN_USE;
    }
    // The entry's position in the list is its index; the third entry gives 2.
    return CreateStream(static_cast<uint64_t>(entry - streams.begin()), handleOut);
}

GC_ERROR CDefaultDevice::CloseDataStream(const char* streamId) {
    // Both an unknown ID and a stream that is not open give GC_ERR_INVALID_PARAMETER.
    return WhileOpen([&] { return CloseChild(streams, streamId, GC_ERR_INVALID_PARAMETER); });
}

uint32_t CDefaultDevice::GetAccessStatus() {
    Lock lock(mutex);
    return accessStatus;
}

std::string CDefaultDevice::GetID() {
    Lock lock(mutex);
    return GetInfoString(deviceInfo, DEVICE_INFO_ID, false);
}

GC_ERROR CDefaultDevice::OnRegisterWrite(uint64_t address, void* data, size_t size) {
    // Any selector value is stored, even one past the list, which leaves StreamID at "No Stream
    // selected". StreamID is refreshed at once so it always matches the selector.
    if (address == kRegStreamSelector) {
        CheckHookArgsMinimumSize(data, size);
        memcpy(&streamSelector, data, sizeof(streamSelector));
        RefreshSelectedStream();
        return GC_ERR_SUCCESS;
    }
    if (address == kRegEventNotification) {
        // Only selector 0 (DeviceLost) has a notification state. Under any other selector the
        // write succeeds and changes nothing.
        if (registerMap.ReadUInt32(kRegEventSelector) != 0) {
            return GC_ERR_SUCCESS;
        }
        CheckHookArgsMinimumSize(data, size);
        uint32_t value = 0;
        memcpy(&value, data, sizeof(value));
        deviceLostNotification.store(value);
        return GC_ERR_SUCCESS;
    }
    return GC_ERR_NOT_IMPLEMENTED;
}

GC_ERROR CDefaultDevice::OnRegisterRead(uint64_t address, void* data, size_t size) {
    if (address == kRegStreamSelector) {
        CheckHookArgsExactSize(data, size);
        memcpy(data, &streamSelector, sizeof(streamSelector));
        return GC_ERR_SUCCESS;
    }
    if (address == kRegEventNotification) {
        // Under a nonzero event selector the read succeeds and leaves data untouched.
        if (registerMap.ReadUInt32(kRegEventSelector) != 0) {
            return GC_ERR_SUCCESS;
        }
        CheckHookArgsExactSize(data, size);
        const uint32_t value = deviceLostNotification.load();
        memcpy(data, &value, sizeof(value));
        return GC_ERR_SUCCESS;
    }
    return GC_ERR_NOT_IMPLEMENTED;
}

void CDefaultDevice::RefreshSelectedStream() {
    // With two streams, selector 1 shows the second stream's ID and selector 2 falls to the
    // fallback text.
    if (streamSelector < streams.size()) {
        registerMap.WriteString(kRegStreamID,
                                GetInfoString(streams[streamSelector].info, STREAM_INFO_ID, false).c_str());
    } else {
        registerMap.WriteString(kRegStreamID, "No Stream selected");
    }
}

bool CDefaultDevice::TestAndResetState(uint32_t eventIndex) {
    if (eventIndex != 0) {
        return false;
    }
    // Once turns into Off atomically, so that of two concurrent reports exactly
    // one delivers, and a concurrent EventNotification write is never undone.
    uint32_t state = kNotificationOnce;
    if (deviceLostNotification.compare_exchange_strong(state, kNotificationOff)) {
        return true;
    }
    // After a failed exchange, state holds the current value: On delivers and stays On, and Off
    // does not deliver.
    return state == kNotificationOn;
}

std::vector<StreamEntry>::iterator CDefaultDevice::FindStreamEntry(const char* streamId) {
    return FindEntry(streams, streamId);
}
