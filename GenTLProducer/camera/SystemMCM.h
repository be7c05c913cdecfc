// The camera producer's system module: root of the module tree, offering exactly
// one interface, the MIPI CSI-2 interface.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "framework/DefaultSystem.h"

class SystemMCM : public CDefaultSystem {
public:
    explicit SystemMCM(const boost::shared_ptr<IEnumerationInfo>& systemInfo);
    ~SystemMCM() override;

    // Lists the one interface on the first update after the open; later updates
    // report no change.
    GC_ERROR UpdateInterfaceList(bool8_t* changed, uint64_t timeoutMs) override;
    void CreatePortInfo() override;

protected:
    GC_ERROR CreateInterface(uint64_t index, IF_HANDLE* handle) override;
};
