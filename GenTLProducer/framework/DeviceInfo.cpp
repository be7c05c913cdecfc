/*
 * Holds a device's info record: texts and two numbers fixed at construction, answered for the
 * standard and private device commands. Each known command passes its field and its GenTL name
 * (used in the trace echo) to an info:: helper, which applies the size protocol. Clone returns an
 * independent copy.
 */
#include "framework/DeviceInfo.h"

#include <utility>

#include "framework/InfoAnswer.h"
#include "gentl/GenTLPrivate.h"

CDefaultDeviceInfo::CDefaultDeviceInfo() : accessStatus(0), tlTypeValue(0) {}

CDefaultDeviceInfo::CDefaultDeviceInfo(std::string id, std::string vendor, std::string model, std::string tlType,
                                       std::string displayName, int32_t accessStatus, uint32_t tlTypeValue,
                                       std::string product, std::string manufacturer, std::string serialNumber,
                                       std::string version, std::string userDefinedName)
    : id(std::move(id)),
      vendor(std::move(vendor)),
      model(std::move(model)),
      tlType(std::move(tlType)),
      displayName(std::move(displayName)),
      accessStatus(accessStatus),
      tlTypeValue(tlTypeValue),
      product(std::move(product)),
      manufacturer(std::move(manufacturer)),
      serialNumber(std::move(serialNumber)),
      version(std::move(version)),
      userDefinedName(std::move(userDefinedName)) {}

// Serial number and version come from the same fields for the standard and the private commands,
// so both kinds of query always agree.
GC_ERROR CDefaultDeviceInfo::GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const {
    switch (command) {
        case DEVICE_INFO_ID:
            return info::String(id, "DEVICE_INFO_ID", type, buffer, size);
        case DEVICE_INFO_VENDOR:
            return info::String(vendor, "DEVICE_INFO_VENDOR", type, buffer, size);
        case DEVICE_INFO_MODEL:
            return info::String(model, "DEVICE_INFO_MODEL", type, buffer, size);
        case DEVICE_INFO_TLTYPE:
            return info::String(tlType, "DEVICE_INFO_TLTYPE", type, buffer, size);
        case DEVICE_INFO_DISPLAYNAME:
            return info::String(displayName, "DEVICE_INFO_DISPLAYNAME", type, buffer, size);
        case DEVICE_INFO_ACCESS_STATUS:
            // accessStatus is answered as INT32.
            return info::Int32(accessStatus, "DEVICE_INFO_ACCESS_STATUS", type, buffer, size);
        case DEVICE_INFO_USER_DEFINED_NAME:
            return info::String(userDefinedName, "DEVICE_INFO_USER_DEFINED_NAME", type, buffer, size);
        case DEVICE_INFO_SERIAL_NUMBER:
            return info::String(serialNumber, "DEVICE_INFO_SERIAL_NUMBER", type, buffer, size);
        case DEVICE_INFO_VERSION:
            return info::String(version, "DEVICE_INFO_VERSION", type, buffer, size);
        case DEVICE_INFO_TIMESTAMP_FREQUENCY:
            return GC_ERR_NOT_IMPLEMENTED;  // type and size are not written
        default:
            return info::NotImplemented(type, size);
    }
}

GC_ERROR CDefaultDeviceInfo::GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const {
    switch (command) {
        case DEVICE_PRIVATE_INFO_PRODUCT:
            return info::String(product, "DEVICE_PRIVATE_INFO_PRODUCT", type, buffer, size);
        case DEVICE_PRIVATE_INFO_MANUFACTURER:
            return info::String(manufacturer, "DEVICE_PRIVATE_INFO_MANUFACTURER", type, buffer, size);
        case DEVICE_PRIVATE_INFO_SERIAL_NUMBER:
            return info::String(serialNumber, "DEVICE_PRIVATE_INFO_SERIAL_NUMBER", type, buffer, size);
        case DEVICE_PRIVATE_INFO_VERSION:
            return info::String(version, "DEVICE_PRIVATE_INFO_VERSION", type, buffer, size);
        case MODULE_PRIVATE_INFO_TL_TYPE_VALUE:
            // tlTypeValue is stored unsigned but answered as INT32, so a value above INT32_MAX
            // comes out negative.
            return info::Int32(static_cast<int32_t>(tlTypeValue), "MODULE_PRIVATE_INFO_TL_TYPE_VALUE", type, buffer,
                               size);
        default:
            return info::NotImplemented(type, size);
    }
}

// The copy is made through the CDefaultDeviceInfo copy constructor, so the clone has exactly this
// type and these fields.
boost::shared_ptr<IEnumerationInfo> CDefaultDeviceInfo::Clone() const {
    return boost::shared_ptr<IEnumerationInfo>(new CDefaultDeviceInfo(*this));
}
