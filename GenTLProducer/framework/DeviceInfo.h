// Info record of a device (IFGetDeviceInfo, DevGetInfo).
#pragma once

#include <cstdint>
#include <string>

#include "framework/EnumerationInfo.h"

class CDefaultDeviceInfo : public IEnumerationInfo {
public:
    CDefaultDeviceInfo(std::string id, std::string vendor, std::string model, std::string tlType,
                       std::string displayName, int32_t accessStatus, uint32_t tlTypeValue, std::string product,
                       std::string manufacturer, std::string serialNumber, std::string version,
                       std::string userDefinedName);

    GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    GC_ERROR GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    const char* GetID() const override { return id.c_str(); }
    boost::shared_ptr<IEnumerationInfo> Clone() const override;

protected:
    // Every text empty and both numbers 0, for a derived record that fills the fields itself.
    CDefaultDeviceInfo();

    std::string id;
    std::string vendor;
    std::string model;
    std::string tlType;
    std::string displayName;
    int32_t accessStatus;  // a DEVICE_ACCESS_STATUS value
    uint32_t tlTypeValue;
    std::string product;
    std::string manufacturer;
    std::string serialNumber;
    std::string version;
    std::string userDefinedName;
};
