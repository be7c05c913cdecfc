/*
 * Pulls one STRING or INT32 value out of an info record through a local buffer, returning empty or
 * zero whenever the query fails or answers with another type.
 */
#include "framework/InfoString.h"

#include <cstring>

namespace {

GC_ERROR Query(const IEnumerationInfo& info, uint32_t command, bool isPrivate, INFO_DATATYPE* type, void* buffer,
               size_t* size) {
    return isPrivate ? info.GetPrivateInfo(command, type, buffer, size) : info.GetInfo(command, type, buffer, size);
}

}  // namespace

std::string GetInfoString(const boost::shared_ptr<IEnumerationInfo>& info, uint32_t command, bool isPrivate) {
    if (!info) {
        return std::string();
    }
    // Zeroed so that strnlen stops inside the buffer even if the answer lacks a NUL; a text longer
    // than 1023 characters fails the query as too small.
    char buffer[1024] = {};
    size_t size = sizeof(buffer);
    INFO_DATATYPE type = 0;
    if (Query(*info, command, isPrivate, &type, buffer, &size) != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING ||
        size == 0) {
        return std::string();
    }
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

int32_t GetInfoInt32(const boost::shared_ptr<IEnumerationInfo>& info, uint32_t command, bool isPrivate) {
    if (!info) {
        return 0;
    }
    int32_t value = 0;
    size_t size = sizeof(value);
    INFO_DATATYPE type = 0;
    if (Query(*info, command, isPrivate, &type, &value, &size) != GC_ERR_SUCCESS || type != INFO_DATATYPE_INT32 ||
        size == 0) {
        return 0;
    }
    return value;
}
