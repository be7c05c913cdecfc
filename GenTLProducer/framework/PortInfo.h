// Info record of a port (GCGetPortInfo).
#pragma once

#include <cstdint>
#include <string>

#include "framework/EnumerationInfo.h"

// Its answers are fixed at construction; nothing in it changes afterwards.
class CDefaultPortInfo : public IEnumerationInfo {
public:
    // endianness: 0 little endian, 1 big endian.
    CDefaultPortInfo(uint32_t endianness, std::string id, std::string module, std::string portName, std::string vendor,
                     std::string model, std::string version, std::string tlType, std::string displayName);

    // Answers strings, Bool8 values or not-implemented, chosen by the command; the endianness and
    // access answers are worked out, not stored.
    GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    // No private commands: GC_ERR_NOT_IMPLEMENTED, nothing written.
    GC_ERROR GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    // The pointer belongs to this record and is valid only as long as the record lives.
    const char* GetID() const override { return id.c_str(); }
    boost::shared_ptr<IEnumerationInfo> Clone() const override;

private:
    // Kept as received and compared only against 0 and 1 in GetInfo.
    uint32_t endianness;
    std::string id;
    std::string module;
    std::string portName;
    std::string vendor;
    std::string model;
    std::string version;
    std::string tlType;
    std::string displayName;
};
