// CDefaultSystem: the generic GenTL system module, root of the module tree. It
// answers the system info queries from the producer's system record, keeps the
// interface list and serves the system register space. The camera system module
// derives from it and supplies the port information, the list update and the
// creation of interface modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/ChildList.h"
#include "framework/DefaultModule.h"
#include "framework/EnumerationInfo.h"
#include "framework/IInterface.h"
#include "framework/ISystem.h"
#include "framework/RegisterMap.h"

// The members of an InterfaceEntry.
struct InterfaceEntryFields {
    boost::shared_ptr<IEnumerationInfo> info;
    boost::shared_ptr<IInterface> interface;
    uint8_t seen = 0;
    uint8_t isNew = 1;
};

// One interface of the system's list. Move-only: destroying an entry closes its
// open interface (exceptions ignored).
using InterfaceEntry = ChildEntry<InterfaceEntryFields, IInterface, &InterfaceEntryFields::interface>;
extern template struct ChildEntry<InterfaceEntryFields, IInterface, &InterfaceEntryFields::interface>;

class CDefaultSystem : public CDefaultModule<ISystem>, private IRegisterSpace {
public:
    // System register addresses.
    static constexpr uint64_t kRegInterfaceCount = 0x4;
    static constexpr uint64_t kRegInterfaceSelector = 0x8;
    static constexpr uint64_t kRegInterfaceSelectorMax = 0xC;
    static constexpr uint64_t kRegInterfaceUpdateList = 0x44;
    static constexpr uint64_t kRegInterfaceID = 0x740;
    static constexpr uint64_t kRegInterfaceDisplayName = 0x840;
    static constexpr uint64_t kRegDocument = 0x944;

    explicit CDefaultSystem(const boost::shared_ptr<IEnumerationInfo>& systemInfo);
    ~CDefaultSystem() override;

    GC_ERROR Open() override;
    void Close() override;
    GC_ERROR GetInfo(TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) override;
    GC_ERROR UpdateInterfaceList(bool8_t* changed, uint64_t timeoutMs) override;
    GC_ERROR GetNumInterfaces(uint32_t* count) override;
    GC_ERROR GetInterfaceID(uint32_t index, char* buffer, size_t* size) override;
    GC_ERROR GetInterfaceInfo(const char* interfaceId, INTERFACE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                              size_t* size) override;
    GC_ERROR OpenInterface(const char* interfaceId, IF_HANDLE* handle) override;
    GC_ERROR CloseInterface(const char* interfaceId) override;
    void CreatePortInfo() override = 0;

protected:
    GC_ERROR OnRegisterWrite(uint64_t address, void* data, size_t size) override;
    GC_ERROR OnRegisterRead(uint64_t address, void* data, size_t size) override;
    // Creates, opens and registers the interface of the entry at index, stores it
    // in the entry and writes its handle.
    virtual GC_ERROR CreateInterface(uint64_t index, IF_HANDLE* handle) = 0;

    std::vector<InterfaceEntry>::iterator FindInterfaceEntry(const char* interfaceId);
    // Number of entries minus 1, 0 for an empty list.
    uint32_t HighestInterfaceIndex() const;
    // Fills InterfaceID and InterfaceDisplayName for selectedInterface.
    void RefreshSelectedInterface();

    std::vector<InterfaceEntry> interfaces;
    uint32_t selectedInterface = 0;
    boost::shared_ptr<IEnumerationInfo> systemInfo;
};
