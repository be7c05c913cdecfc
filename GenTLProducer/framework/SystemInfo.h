// The producer's own info record (GCGetInfo, TLGetInfo).
#pragma once

#include <cstdint>
#include <string>

#include "framework/EnumerationInfo.h"

class CDefaultSystemInfo : public IEnumerationInfo {
public:
    CDefaultSystemInfo(std::string id, std::string vendor, std::string model, std::string version, std::string tlType,
                       uint32_t tlTypeValue, std::string displayName);

    // TL_INFO_ID and TL_INFO_NAME/PATHNAME come from the library file's location;
    // the stored ID is only the record's key.
    GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    GC_ERROR GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    const char* GetID() const override { return id.c_str(); }
    boost::shared_ptr<IEnumerationInfo> Clone() const override;

private:
    std::string id;
    std::string vendor;
    std::string model;
    std::string version;
    std::string tlType;
    uint32_t tlTypeValue;
    std::string displayName;
};

// The record of this producer ("GenTLProducerXOLMSystem", vendor "Halvik", the
// deliverable's model name, "1.0.0.0", "Custom" = 6, "Halvik XOLM GenTL Producer").
boost::shared_ptr<IEnumerationInfo> CreateSystemInfo();

// TL_INFO_ID from the library file name: the version span from the last "-" up to
// the character before the last "cti" is removed ("Prod-1.6.1.cti" -> "Prod.cti");
// without a "cti" after the dash the name is cut at the dash ("lib-1.0.so" -> "lib");
// without a dash, or with the dash after the suffix, the name is kept.
std::string LibraryIdFromFileName(const std::string& fileName);
