// Info record of an interface (TLGetInterfaceInfo, IFGetInfo).
#pragma once

#include <cstdint>
#include <string>

#include "framework/EnumerationInfo.h"

// No setters: every answer, GetID and each Clone reflect the constructor's values, and GetID's
// pointer lives as long as the record.
class CDefaultInterfaceInfo : public IEnumerationInfo {
public:
    CDefaultInterfaceInfo(std::string id, std::string tlType, std::string displayName, uint32_t tlTypeValue);

    GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    GC_ERROR GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    const char* GetID() const override { return id.c_str(); }
    boost::shared_ptr<IEnumerationInfo> Clone() const override;

private:
    std::string id;
    std::string tlType;
    std::string displayName;
    // Held as uint32_t but answered as INT32 by GetPrivateInfo.
    uint32_t tlTypeValue;
};
