// Info records: immutable objects holding the texts and numbers of one system,
// interface, device, port or URL, answering the GenTL info commands for them.
//
// Every answer follows the size protocol: a command the record does not know sets
// the type to INFO_DATATYPE_UNKNOWN and the size to 0 and returns
// GC_ERR_NOT_IMPLEMENTED; a known command writes its type first; a null buffer
// asks for the size; a buffer smaller than needed gives GC_ERR_BUFFER_TOO_SMALL and
// keeps buffer and size; otherwise exactly the needed bytes are copied, the size is
// set and the value is echoed to the trace. Callers pass non-null type and size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "gentl/GenTL.h"

class IEnumerationInfo {
public:
    virtual ~IEnumerationInfo() = default;
    // Standard commands.
    virtual GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const = 0;
    // The producer's private commands (gentl/GenTLPrivate.h).
    virtual GC_ERROR GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const = 0;
    // The key by which module lists find the record; valid while the record lives.
    virtual const char* GetID() const = 0;
    virtual boost::shared_ptr<IEnumerationInfo> Clone() const = 0;
};

// The size protocol for one STRING value (its NUL included) with its echo line;
// `name` is the command's GenTL name as the echo line shows it.
GC_ERROR WriteStringInfo(INFO_DATATYPE* type, void* buffer, size_t* size, const std::string& text, const char* name);
