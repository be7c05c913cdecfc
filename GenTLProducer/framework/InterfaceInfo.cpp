/*
 * Answers interface info from four values fixed at construction: ID, display name and
 * transport-layer type as strings through the public commands, and the numeric type value as INT32
 * through the single private command. Any other command gets NotImplemented. Clone copies the
 * whole record into a new shared pointer.
 */
#include "framework/InterfaceInfo.h"

#include <utility>

#include "framework/InfoAnswer.h"
#include "gentl/GenTLPrivate.h"

CDefaultInterfaceInfo::CDefaultInterfaceInfo(std::string id, std::string tlType, std::string displayName,
                                             uint32_t tlTypeValue)
    : id(std::move(id)), tlType(std::move(tlType)), displayName(std::move(displayName)), tlTypeValue(tlTypeValue) {}

GC_ERROR CDefaultInterfaceInfo::GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const {
    switch (command) {
        case INTERFACE_INFO_ID:
            return info::String(id, "INTERFACE_INFO_ID", type, buffer, size);
        case INTERFACE_INFO_DISPLAYNAME:
            return info::String(displayName, "INTERFACE_INFO_DISPLAYNAME", type, buffer, size);
        case INTERFACE_INFO_TLTYPE:
            return info::String(tlType, "INTERFACE_INFO_TLTYPE", type, buffer, size);
        default:
            return info::NotImplemented(type, size);
    }
}

GC_ERROR CDefaultInterfaceInfo::GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer,
                                               size_t* size) const {
    if (command == MODULE_PRIVATE_INFO_TL_TYPE_VALUE) {
        // The uint32_t value is cast to int32_t, so a value above 0x7FFFFFFF reads back negative.
        return info::Int32(static_cast<int32_t>(tlTypeValue), "MODULE_PRIVATE_INFO_TL_TYPE_VALUE", type, buffer, size);
    }
    return info::NotImplemented(type, size);
}

boost::shared_ptr<IEnumerationInfo> CDefaultInterfaceInfo::Clone() const {
    return boost::shared_ptr<IEnumerationInfo>(new CDefaultInterfaceInfo(*this));
}
