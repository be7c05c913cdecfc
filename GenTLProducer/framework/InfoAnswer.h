// Info answers of the data stream, its buffers and the events, by the common
// size protocol: the type is written first; a null buffer asks for the size; a
// smaller buffer gives GC_ERR_BUFFER_TOO_SMALL and leaves buffer and size alone;
// otherwise the value is copied, the size set and the value echoed to the trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gentl/GenTL.h"

namespace info {

GC_ERROR Int32(int32_t value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size);
GC_ERROR UInt32(uint32_t value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size);
GC_ERROR UInt64(uint64_t value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size);
GC_ERROR SizeT(uint64_t value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size);
GC_ERROR Ptr(const void* value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size);
GC_ERROR Bool8(bool value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size);
GC_ERROR String(const std::string& value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size);
// Raw bytes of INFO_DATATYPE_BUFFER; not echoed.
GC_ERROR Bytes(const void* value, size_t length, INFO_DATATYPE* type, void* buffer, size_t* size);
// A command nobody answers: type UNKNOWN, size 0, GC_ERR_NOT_IMPLEMENTED.
GC_ERROR NotImplemented(INFO_DATATYPE* type, size_t* size);

}  // namespace info
