/*
 * Answers a stream's info queries from three values fixed at construction. The ID and the
 * transport-layer type come back as strings, the type value comes back as a private 32-bit
 * integer, and any other command is answered as not implemented.
 */
#include "camera/StaticStreamInfo.h"

#include <utility>

#include "framework/InfoAnswer.h"
#include "gentl/GenTLPrivate.h"

CDefaultStaticStreamInfo::CDefaultStaticStreamInfo(std::string id, std::string tlType, uint32_t tlTypeValue)
    : id(std::move(id)), tlType(std::move(tlType)), tlTypeValue(tlTypeValue) {}

GC_ERROR CDefaultStaticStreamInfo::GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const {
    switch (command) {
        case STREAM_INFO_ID:
            return info::String(id, "STREAM_INFO_ID", type, buffer, size);
        case STREAM_INFO_TLTYPE:
            return info::String(tlType, "STREAM_INFO_TLTYPE", type, buffer, size);
        default:
            return info::NotImplemented(type, size);
    }
}

GC_ERROR CDefaultStaticStreamInfo::GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer,
                                                  size_t* size) const {
    if (command == MODULE_PRIVATE_INFO_TL_TYPE_VALUE) {
        // The unsigned value is cast to int32_t, so a value of 0x80000000 or more reads back
        // negative; for example, 0x80000000 comes out as -2147483648.
        return info::Int32(static_cast<int32_t>(tlTypeValue), "MODULE_PRIVATE_INFO_TL_TYPE_VALUE", type, buffer, size);
    }
    return info::NotImplemented(type, size);
}

boost::shared_ptr<IEnumerationInfo> CDefaultStaticStreamInfo::Clone() const {
    // The copy constructor duplicates all three fields, so the clone holds its own strings and
    // answers exactly like this record.
    return boost::shared_ptr<IEnumerationInfo>(new CDefaultStaticStreamInfo(*this));
}
