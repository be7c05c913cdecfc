/*
 * Builds the module tree the module tests run against. The system appends an entry for each
 * interface info it holds that is not listed yet, and each entry becomes a TestInterface sharing
 * the same Discovery. Each interface reconciles its device entries with discovery.devices before
 * the generic update runs. Each device adds one stream entry per stream ID when opened. Every
 * child goes through OpenAndRegisterChild with the parent's handle. Free helpers make the info
 * records and read or write 32-bit values and text through a module's port.
 */
#include "modules/ModuleFixtures.h"

#include <algorithm>
#include <cstring>

#include "capi/HandleRegistry.h"
#include "framework/InterfaceInfo.h"
#include "framework/PortInfo.h"
#include "framework/SystemInfo.h"

namespace fixture {

// Port IDs for the three module levels; MakePortInfo uses them only while
// Discovery::withoutDocuments is false.
const char kSystemPortId[] = "Halvik XOLM GenTL System Module";
const char kInterfacePortId[] = "Halvik XOLM GenTL Interface Module";
const char kDevicePortId[] = "Halvik XOLM GenTL Device Port";

namespace {

class StreamInfo : public IEnumerationInfo {
public:
    explicit StreamInfo(std::string id) : id(std::move(id)) {}
    // Only STREAM_INFO_ID is answered; any other command sets the type to unknown and the size to
    // 0 before returning not implemented.
    GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override {
        if (command != STREAM_INFO_ID) {
            *type = INFO_DATATYPE_UNKNOWN;
            *size = 0;
            return GC_ERR_NOT_IMPLEMENTED;
        }
        return WriteStringInfo(type, buffer, size, id, "STREAM_INFO_ID");
    }
    GC_ERROR GetPrivateInfo(uint32_t, INFO_DATATYPE*, void*, size_t*) const override { return GC_ERR_NOT_IMPLEMENTED; }
    const char* GetID() const override { return id.c_str(); }
    // The clone gets its own copy of the ID string, so it does not share state with the original
    // record.
    boost::shared_ptr<IEnumerationInfo> Clone() const override { return boost::make_shared<StreamInfo>(id); }

private:
    std::string id;
};

// All three levels build the same port info; only the ID, module and port name differ. When
// withoutDocuments is set, the ID is replaced by "DefaultPort".
boost::shared_ptr<IEnumerationInfo> MakePortInfo(const Discovery& discovery, const char* id, const char* module,
                                                 const char* portName) {
    return boost::make_shared<CDefaultPortInfo>(1, discovery.withoutDocuments ? "DefaultPort" : id, module, portName,
                                                "Halvik", "XOLM", "1.0.0.0", "Custom", "Halvik XOLM GenTL Producer");
}

}  // namespace

boost::shared_ptr<IEnumerationInfo> MakeSystemInfo() {
    return boost::make_shared<CDefaultSystemInfo>("GenTLProducerXOLMSystem", "Halvik", "Brixmo", "1.0.0.0", "Custom", 6,
                                                  "Halvik XOLM GenTL Producer");
}

boost::shared_ptr<IEnumerationInfo> MakeInterfaceInfo(const std::string& id, const std::string& displayName) {
    return boost::make_shared<CDefaultInterfaceInfo>(id, "Custom", displayName, 5);
}

boost::shared_ptr<CDefaultDeviceInfo> MakeDeviceInfo(const std::string& id, const std::string& vendor,
                                                     const std::string& model, const std::string& serial) {
    return boost::make_shared<CDefaultDeviceInfo>(id, vendor, model, "Custom", "Camera " + id,
                                                  DEVICE_ACCESS_STATUS_READWRITE, 5, "XOLM", "Halvik Vision", serial,
                                                  "1.2.3", "bench");
}

boost::shared_ptr<IEnumerationInfo> MakeStreamInfo(const std::string& id) {
    return boost::make_shared<StreamInfo>(id);
}

// The generic open and setting isOpen happen under one lock, so IsOpen, which takes the same
// mutex, never sees them half done.
GC_ERROR FakeStream::Open() {
    Lock lock(mutex);
    CDefaultModule<IStream>::Open();
    isOpen = true;
    return GC_ERR_SUCCESS;
}

// A zero handle is not passed to the registry; any other handle is removed before the generic
// close.
void FakeStream::Close() {
    Lock lock(mutex);
    if (handle != 0) {
        CHandleRegistry::Instance().Unregister(handle);
    }
    CDefaultModule<IStream>::Close();
}

std::string FakeStream::GetID() {
    return info->GetID();
}

bool FakeStream::IsOpen() {
    Lock lock(mutex);
    return isOpen;
}

GC_ERROR TestDevice::Open() {
    Lock lock(mutex);
    const GC_ERROR status = CDefaultDevice::Open();
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    // Entries follow the order of discovery.streamIds, so CreateStream index i opens the stream
    // for streamIds[i].
    for (const std::string& id : discovery.streamIds) {
        streams.emplace_back(MakeStreamInfo(id));
    }
    registerMap.WriteUInt32(kRegStreamSelector, 0);
    // The max selector is the last valid index: with the default single "Stream0" it is 0, and
    // with no streams it is also 0.
    registerMap.WriteUInt32(kRegStreamSelectorMax, streams.empty() ? 0 : static_cast<uint32_t>(streams.size() - 1));
    return GC_ERR_SUCCESS;
}

void TestDevice::CreatePortInfo() {
    portInfo = MakePortInfo(discovery, kDevicePortId, "TLDevice", "DevicePort");
}

GC_ERROR TestDevice::CreateStream(uint64_t index, DS_HANDLE* handleOut) {
    // at() throws std::out_of_range for an index past the stream list instead of reading outside
    // it.
    return OpenAndRegisterChild(boost::make_shared<FakeStream>(streams.at(index).info, handle),
                                streams.at(index).stream, handleOut);
}

boost::shared_ptr<IStream> TestDevice::StreamAt(size_t index) {
    Lock lock(mutex);
    return streams.at(index).stream;
}

GC_ERROR TestInterface::UpdateDeviceList(bool8_t* changed, uint64_t timeoutMs) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    // Clearing both flags first means only devices found in this pass end up marked seen.
    for (DeviceEntry& entry : devices) {
        entry.seen = false;
        entry.isNew = false;
    }
    for (const auto& info : discovery.devices) {
        const auto entry = FindDeviceEntry(info->GetID());
        if (entry != devices.end()) {
            entry->seen = true;
        } else {
            devices.emplace_back(info);
        }
    }
    // An entry survives if it was seen this pass, is flagged new, or still holds an open device.
    // For example, a device dropped from discovery while open stays listed until it is closed.
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [](const DeviceEntry& entry) { return !entry.seen && !entry.isNew && !entry.device; }),
                  devices.end());
    const GC_ERROR status = CDefaultInterface::UpdateDeviceList(changed, timeoutMs);
    // The selection is refreshed after the generic update so that it matches the list just
    // rebuilt.
    RefreshSelectedDevice(deviceSelector);
    return status;
}

void TestInterface::CreatePortInfo() {
    portInfo = MakePortInfo(discovery, kInterfacePortId, "TLInterface", "InterfacePort");
}

GC_ERROR TestInterface::CreateDevice(uint64_t index, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* handleOut) {
    return OpenAndRegisterChild(boost::make_shared<TestDevice>(devices.at(index).info, handle, flags, discovery),
                                devices.at(index).device, handleOut);
}

GC_ERROR TestSystem::UpdateInterfaceList(bool8_t* changed, uint64_t timeoutMs) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    // Counts only calls made while the system is open; the early return above leaves it unchanged.
    ++updates;
    // Entries are matched by ID and only ever appended, so repeated updates never duplicate or
    // drop an interface.
    for (const auto& info : interfaceInfos) {
        if (FindInterfaceEntry(info->GetID()) == interfaces.end()) {
            interfaces.emplace_back(info);
        }
    }
    return CDefaultSystem::UpdateInterfaceList(changed, timeoutMs);
}

void TestSystem::CreatePortInfo() {
    portInfo = MakePortInfo(discovery, kSystemPortId, "TLSystem", "TLPort");
}

GC_ERROR TestSystem::CreateInterface(uint64_t index, IF_HANDLE* handleOut) {
    return OpenAndRegisterChild(boost::make_shared<TestInterface>(interfaces.at(index).info, handle, discovery),
                                interfaces.at(index).interface, handleOut);
}

uint32_t ReadU32(IPort& port, uint64_t address) {
    uint32_t value = 0;
    size_t size = sizeof(value);
    // The port's status is not checked; value starts at 0, so 0 is returned when nothing is
    // written into it.
    port.ReadPort(address, &value, &size);
    return value;
}

void WriteU32(IPort& port, uint64_t address, uint32_t value) {
    size_t size = sizeof(value);
    port.WritePort(address, &value, &size);
}

std::string ReadText(IPort& port, uint64_t address, size_t length) {
    // One extra zeroed byte ensures the text ends even if the port fills all length bytes; the
    // string stops at the first NUL.
    std::vector<char> bytes(length + 1, '\0');
    port.ReadPort(address, bytes.data(), &length);
    return std::string(bytes.data());
}

}  // namespace fixture
