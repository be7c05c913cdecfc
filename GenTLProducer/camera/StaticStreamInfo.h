// Info record of the camera's one data stream ("Stream0").
#pragma once

#include <cstdint>
#include <string>

#include "framework/EnumerationInfo.h"

// Nothing changes after construction, and every query is const, so the record and its clones
// always give the same answers.
class CDefaultStaticStreamInfo : public IEnumerationInfo {
public:
    CDefaultStaticStreamInfo(std::string id, std::string tlType, uint32_t tlTypeValue);

    // STREAM_INFO_ID and STREAM_INFO_TLTYPE.
    GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    // MODULE_PRIVATE_INFO_TL_TYPE_VALUE.
    GC_ERROR GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    // The pointer stays valid for the record's lifetime, because id is never modified after
    // construction.
    const char* GetID() const override { return id.c_str(); }
    boost::shared_ptr<IEnumerationInfo> Clone() const override;

private:
    std::string id;
    std::string tlType;
    // Reported through the private info as a signed 32-bit integer.
    uint32_t tlTypeValue;
};
