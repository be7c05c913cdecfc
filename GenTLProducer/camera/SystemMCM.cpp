/*
 * Builds the system module. It lists a single interface on the first update after opening, writes
 * the clamped interface selector into its register map, and creates that interface as a registered
 * child on request. UpdateInterfaceList has to run before CreateInterface, because CreateInterface
 * reads the list with at(), which throws std::out_of_range for an index not yet listed.
 */
#include "camera/SystemMCM.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "camera/CameraInterface.h"
#include "capi/HandleRegistry.h"
#include "capi/SystemFactory.h"
#include "framework/InterfaceInfo.h"
#include "framework/PortInfo.h"
#include "models/Model.h"

namespace {

constexpr uint32_t kBigEndian = 1;

}  // namespace

boost::shared_ptr<ISystem> CreateSystemMCM(const boost::shared_ptr<IEnumerationInfo>& systemInfo) {
    return boost::make_shared<SystemMCM>(systemInfo);
}

SystemMCM::SystemMCM(const boost::shared_ptr<IEnumerationInfo>& systemInfo) : CDefaultSystem(systemInfo) {}

SystemMCM::~SystemMCM() = default;

GC_ERROR SystemMCM::UpdateInterfaceList(bool8_t* changed, uint64_t /*timeoutMs*/) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (changed != nullptr) {
        *changed = interfaces.empty() ? 1 : 0;
    }
    if (!interfaces.empty()) {
        return GC_ERR_SUCCESS;
    }
    interfaces.emplace_back(boost::make_shared<CDefaultInterfaceInfo>(Interface::kId, "Custom", Interface::kDisplayName,
                                                                      Interface::kTlTypeValue));
    // The selector is clamped to the highest index before it is written back, so it never points
    // past the freshly built list.
    selectedInterface = std::min(selectedInterface, HighestInterfaceIndex());
    registerMap.WriteUInt32(kRegInterfaceSelector, selectedInterface);
    // As a write of the selector does: InterfaceID and InterfaceDisplayName follow it.
    RefreshSelectedInterface();
    return GC_ERR_SUCCESS;
}

void SystemMCM::CreatePortInfo() {
    portInfo.reset(new CDefaultPortInfo(kBigEndian, "Halvik XOLM GenTL System Module", "TLSystem", "TLPort", "Halvik",
                                        model::kModelName, "1.0.0.0", "Custom", "Halvik XOLM GenTL Producer"));
}

GC_ERROR SystemMCM::CreateInterface(uint64_t index, IF_HANDLE* handle) {
    // The listed info record is handed to the new Interface, and the child's shared pointer is
    // stored back into the same list entry.
    const boost::shared_ptr<IEnumerationInfo> info = interfaces.at(index).info;
    return OpenAndRegisterChild(boost::make_shared<Interface>(info, GetHandle()), interfaces.at(index).interface,
                                handle);
}
