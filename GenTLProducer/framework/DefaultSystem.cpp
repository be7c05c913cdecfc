/*
 * Serves the generic GenTL system module. Open declares the system register space from the system
 * info record and sets this object as the hook for the selector, selector-max and update-list
 * registers; OnRegisterRead and OnRegisterWrite then answer those registers live from
 * selectedInterface and the interfaces vector. The list queries, OpenInterface and CloseInterface
 * work on that vector under the module mutex and only while isOpen is set. A derived class
 * supplies CreateInterface. Close selects interface 0 again, releases the interfaces and the info
 * record, and unregisters the handle before the base Close.
 */
#include "framework/DefaultSystem.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "capi/HandleRegistry.h"
#include "framework/InfoString.h"
#include "framework/RegisterHookArgs.h"
#include "framework/Trace.h"
#include "gentl/GenTLPrivate.h"

namespace {

// Access codes for the declared registers: read-write is used only for the interface selector and
// the update-list command, the two registers a client writes.
constexpr uint32_t kRead = 1;
constexpr uint32_t kReadWrite = 3;

// The two texts differ only in capitalisation: Open declares the display name with
// kNoInterfaceAtOpen, while RefreshSelectedInterface writes kNoInterface into both the ID and the
// display name.
const char kNoInterfaceAtOpen[] = "No interface selected";
const char kNoInterface[] = "No Interface selected";

}  // namespace

// Explicit instantiation that matches the extern template declaration in the header, so the entry
// type is compiled once, here.
template struct ChildEntry<InterfaceEntryFields, IInterface, &InterfaceEntryFields::interface>;

CDefaultSystem::CDefaultSystem(const boost::shared_ptr<IEnumerationInfo>& systemInfo)
    : CDefaultModule<ISystem>(0), systemInfo(systemInfo) {}

CDefaultSystem::~CDefaultSystem() {
    systemInfo.reset();
    ReleaseAll(interfaces);
}

// isOpen is set only after every register and the description are declared, so until then the
// register hooks answer GC_ERR_NOT_IMPLEMENTED.
GC_ERROR CDefaultSystem::Open() {
    Lock lock(mutex);
    CDefaultModule<ISystem>::Open();

    IRegisterSpace* hook = this;
    auto text = [this](TL_INFO_CMD command) { return GetInfoString(systemInfo, command, false); };
    // InterfaceCount has no hook and is written only here, so it keeps the list size at Open even
    // after the list changes.
    registerMap.DeclareUInt32(kRegInterfaceCount, kRead, static_cast<uint32_t>(interfaces.size()), nullptr);
    registerMap.DeclareUInt32(kRegInterfaceSelector, kReadWrite, selectedInterface, hook);
    // SelectorMax has a hook, so OnRegisterRead computes its reads from the current list instead
    // of this declared value.
    registerMap.DeclareUInt32(kRegInterfaceSelectorMax, kRead, HighestInterfaceIndex(), hook);
    registerMap.DeclareUInt32(kRegInterfaceUpdateList, kReadWrite, 0, hook);
    registerMap.DeclareString(0x48, kRead, text(TL_INFO_VENDOR).c_str(), 64, nullptr);
    registerMap.DeclareString(0x88, kRead, text(TL_INFO_MODEL).c_str(), 64, nullptr);
    registerMap.DeclareString(0xC8, kRead, text(TL_INFO_VERSION).c_str(), 16, nullptr);
    registerMap.DeclareUInt32(0xD8, kRead, 5, nullptr);
    registerMap.DeclareUInt32(0xDC, kRead, 1, nullptr);
    registerMap.DeclareUInt32(0xE8, kRead, 1, nullptr);
    registerMap.DeclareUInt32(0xEC, kRead, 1, nullptr);
    registerMap.DeclareString(0x100, kRead, GetLibraryPath(kLibraryFileName).c_str(), 256, nullptr);
    registerMap.DeclareString(0x200, kRead, GetLibraryPath(kLibraryFullPath).c_str(), 1024, nullptr);
    registerMap.DeclareString(0x600, kRead, text(TL_INFO_DISPLAYNAME).c_str(), 256, nullptr);
    registerMap.DeclareString(0x700, kRead, text(TL_INFO_TLTYPE).c_str(), 64, nullptr);
    registerMap.DeclareString(kRegInterfaceID, kRead, kNoInterface, 256, nullptr);
    registerMap.DeclareString(kRegInterfaceDisplayName, kRead, kNoInterfaceAtOpen, 256, nullptr);
    registerMap.DeclareUInt32(0x940, kRead,
                              static_cast<uint32_t>(GetInfoInt32(systemInfo, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true)),
                              nullptr);
    registerMap.WriteUInt32(kRegInterfaceSelector, 0);

    DeclareDescription(kRegDocument);
    isOpen = true;
    return GC_ERR_SUCCESS;
}

// Resetting the selector to 0 and releasing the list before the base Close leaves a later Open
// with a fresh, empty list.
void CDefaultSystem::Close() {
    Lock lock(mutex);
    selectedInterface = 0;
    ReleaseAll(interfaces);
    systemInfo.reset();
    if (handle != 0) {
        CHandleRegistry::Instance().Unregister(handle);
    }
    CDefaultModule<ISystem>::Close();
}

GC_ERROR CDefaultSystem::GetInfo(TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    Lock lock(mutex);
    // GetInfo also needs systemInfo, which Close resets, so it fails with GC_ERR_NOT_INITIALIZED
    // once the record is gone.
    if (!isOpen || !systemInfo) {
        return GC_ERR_NOT_INITIALIZED;
    }
    return systemInfo->GetInfo(command, type, buffer, size);
}

// This version leaves the list as it is, always reports no change and ignores the timeout. It only
// clamps the selector and writes it back to the register.
GC_ERROR CDefaultSystem::UpdateInterfaceList(bool8_t* changed, uint64_t /*timeoutMs*/) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (changed != nullptr) {
        *changed = 0;
    }
    // Example: with 3 entries a selector of 5 becomes 2; with an empty list it becomes 0.
    selectedInterface = std::min(selectedInterface, HighestInterfaceIndex());
    registerMap.WriteUInt32(kRegInterfaceSelector, selectedInterface);
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultSystem::GetNumInterfaces(uint32_t* count) {
    return WhileOpen([&] {
        *count = static_cast<uint32_t>(interfaces.size());
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR CDefaultSystem::GetInterfaceID(uint32_t index, char* buffer, size_t* size) {
    return WhileOpen([&] { return CopyEntryId(interfaces, index, buffer, size); });
}

GC_ERROR CDefaultSystem::GetInterfaceInfo(const char* interfaceId, INTERFACE_INFO_CMD command, INFO_DATATYPE* type,
                                          void* buffer, size_t* size) {
    Lock lock(mutex);
    // An empty list answers GC_ERR_NOT_INITIALIZED, not GC_ERR_INVALID_ID.
    if (!isOpen || interfaces.empty()) {
        return GC_ERR_NOT_INITIALIZED;
    }
    const auto entry = FindInterfaceEntry(interfaceId);
    if (entry == interfaces.end()) {
        return GC_ERR_INVALID_ID;
    }
    return entry->info->GetInfo(command, type, buffer, size);
}

GC_ERROR CDefaultSystem::OpenInterface(const char* interfaceId, IF_HANDLE* handleOut) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (interfaceId == nullptr || handleOut == nullptr) {
        return GC_ERR_INVALID_PARAMETER;
    }
    // An unknown ID is retried once after UpdateInterfaceList, whose status is ignored; a second
    // miss gives GC_ERR_INVALID_ID.
    auto entry = FindInterfaceEntry(interfaceId);
    if (entry == interfaces.end()) {
        UpdateInterfaceList(nullptr, 1000);
        entry = FindInterfaceEntry(interfaceId);
    }
    if (entry == interfaces.end()) {
        return GC_ERR_INVALID_ID;
    }
    // An entry can hold only one open interface, so a second open fails with
    // GC_ERR_RESOURCE_IN_USE.
    if (entry->interface) {
        return GC_ERR_RESOURCE_IN_USE;
    }
    // The entry's position in the vector is the index that CreateInterface receives.
    return CreateInterface(static_cast<uint64_t>(entry - interfaces.begin()), handleOut);
}

GC_ERROR CDefaultSystem::CloseInterface(const char* interfaceId) {
    return WhileOpen([&] { return CloseChild(interfaces, interfaceId, GC_ERR_INVALID_PARAMETER); });
}

GC_ERROR CDefaultSystem::OnRegisterRead(uint64_t address, void* data, size_t size) {
    // Only the selector and its maximum are served here; any other address, the update-list
    // command included, answers GC_ERR_NOT_IMPLEMENTED.
    if (!isOpen || (address != kRegInterfaceSelector && address != kRegInterfaceSelectorMax)) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    CheckHookArgsExactSize(data, size);
    // Example: with 3 entries a read of SelectorMax gives 2.
    const uint32_t value = address == kRegInterfaceSelector ? selectedInterface : HighestInterfaceIndex();
    memcpy(data, &value, sizeof(value));
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultSystem::OnRegisterWrite(uint64_t address, void* data, size_t size) {
    if (!isOpen) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    // The written value is ignored: any write runs the update.
    if (address == kRegInterfaceUpdateList) {
        UpdateInterfaceList(nullptr, 500);
        // The command has run: read back 0 so that a GenApi command sees it done.
        registerMap.WriteUInt32(kRegInterfaceUpdateList, 0);
        return GC_ERR_SUCCESS;
    }
    if (address == kRegInterfaceSelector) {
        CheckHookArgsMinimumSize(data, size);
        // Any value is stored as written. A value past the end of the list shows kNoInterface in
        // the ID and display-name registers.
        memcpy(&selectedInterface, data, sizeof(selectedInterface));
        RefreshSelectedInterface();
        return GC_ERR_SUCCESS;
    }
    return GC_ERR_NOT_IMPLEMENTED;
}

std::vector<InterfaceEntry>::iterator CDefaultSystem::FindInterfaceEntry(const char* interfaceId) {
    return FindEntry(interfaces, interfaceId);
}

uint32_t CDefaultSystem::HighestInterfaceIndex() const {
    return HighestIndex(interfaces.size());
}

void CDefaultSystem::RefreshSelectedInterface() {
    // This branch also covers an empty list, where even selector 0 is out of range.
    if (selectedInterface >= interfaces.size()) {
        registerMap.WriteString(kRegInterfaceID, kNoInterface);
        registerMap.WriteString(kRegInterfaceDisplayName, kNoInterface);
        return;
    }
    const boost::shared_ptr<IEnumerationInfo>& info = interfaces[selectedInterface].info;
    registerMap.WriteString(kRegInterfaceID, GetInfoString(info, INTERFACE_INFO_ID, false).c_str());
    registerMap.WriteString(kRegInterfaceDisplayName, GetInfoString(info, INTERFACE_INFO_DISPLAYNAME, false).c_str());
}
