/*
 * Serves the fixed description of one port to the GenTL info queries. The constructor stores the
 * values, and GetInfo maps each known command either to one stored value or to a constant, then
 * hands it to the info answer helpers, which fill in type, buffer and size. Clone copies the whole
 * record, so a caller can keep it apart from the list it came from.
 */
#include "framework/PortInfo.h"

#include <utility>

#include "framework/InfoAnswer.h"

CDefaultPortInfo::CDefaultPortInfo(uint32_t endianness, std::string id, std::string module, std::string portName,
                                   std::string vendor, std::string model, std::string version, std::string tlType,
                                   std::string displayName)
    : endianness(endianness),
      id(std::move(id)),
      module(std::move(module)),
      portName(std::move(portName)),
      vendor(std::move(vendor)),
      model(std::move(model)),
      version(std::move(version)),
      tlType(std::move(tlType)),
      displayName(std::move(displayName)) {}

// Unknown commands go to info::NotImplemented, which receives only the type and size pointers, not
// the buffer.
GC_ERROR CDefaultPortInfo::GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const {
    switch (command) {
        case PORT_INFO_ID:
            return info::String(id, "PORT_INFO_ID", type, buffer, size);
        case PORT_INFO_VENDOR:
            return info::String(vendor, "PORT_INFO_VENDOR", type, buffer, size);
        case PORT_INFO_MODEL:
            return info::String(model, "PORT_INFO_MODEL", type, buffer, size);
        case PORT_INFO_TLTYPE:
            return info::String(tlType, "PORT_INFO_TLTYPE", type, buffer, size);
        case PORT_INFO_MODULE:
            return info::String(module, "PORT_INFO_MODULE", type, buffer, size);
        case PORT_INFO_LITTLE_ENDIAN:
            // Only 0 and 1 mean anything here: any other endianness value answers false to both
            // this query and the big-endian one.
            return info::Bool8(endianness == 0, "PORT_INFO_LITTLE_ENDIAN", type, buffer, size);
        case PORT_INFO_BIG_ENDIAN:
            return info::Bool8(endianness == 1, "PORT_INFO_BIG_ENDIAN", type, buffer, size);
        // Access is the same for every port: read and write answer true, and not-available and
        // not-implemented answer false.
        case PORT_INFO_ACCESS_READ:
            return info::Bool8(true, "PORT_INFO_ACCESS_READ", type, buffer, size);
        case PORT_INFO_ACCESS_WRITE:
            return info::Bool8(true, "PORT_INFO_ACCESS_WRITE", type, buffer, size);
        case PORT_INFO_ACCESS_NA:
            return info::Bool8(false, "PORT_INFO_ACCESS_NA", type, buffer, size);
        case PORT_INFO_ACCESS_NI:
            return info::Bool8(false, "PORT_INFO_ACCESS_NI", type, buffer, size);
        case PORT_INFO_VERSION:
            return info::String(version, "PORT_INFO_VERSION", type, buffer, size);
        case PORT_INFO_PORTNAME:
            return info::String(portName, "PORT_INFO_PORTNAME", type, buffer, size);
        default:
            return info::NotImplemented(type, size);
    }
}

GC_ERROR CDefaultPortInfo::GetPrivateInfo(uint32_t, INFO_DATATYPE*, void*, size_t*) const {
    return GC_ERR_NOT_IMPLEMENTED;
}

boost::shared_ptr<IEnumerationInfo> CDefaultPortInfo::Clone() const {
    // The copy constructor duplicates every stored string, so the clone shares no state with this
    // record.
    return boost::shared_ptr<IEnumerationInfo>(new CDefaultPortInfo(*this));
}
