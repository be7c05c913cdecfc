/*
 * Each typed answer turns its value into the wire type, hands it to Copy for the size protocol,
 * and echoes it to the trace only when Copy really wrote it and info tracing is on at level 5.
 * Copy writes *type before any check, so a size query or a too-small buffer still reports the
 * type. Bytes never echoes, and NotImplemented skips Copy and leaves the buffer untouched.
 */
#include "framework/InfoAnswer.h"

#include <cstring>

#include "framework/Trace.h"

namespace info {
namespace {

constexpr uint32_t kInfoLevel = 5;

// Steps 2 to 6 of the protocol; true when the value was copied.
bool Copy(INFO_DATATYPE dataType, const void* value, size_t needed, INFO_DATATYPE* type, void* buffer, size_t* size,
          GC_ERROR& status) {
    *type = dataType;
    status = GC_ERR_SUCCESS;
    // A null buffer is a size query: the needed size is reported with success, and false keeps the
    // caller from echoing since nothing was copied.
    if (buffer == nullptr) {
        *size = needed;
        return false;
    }
    // *size stays as passed: a UInt32 answer into *size 2 gives GC_ERR_BUFFER_TOO_SMALL with *size
    // still 2.
    if (*size < needed) {
        status = GC_ERR_BUFFER_TOO_SMALL;
        return false;
    }
    std::memcpy(buffer, value, needed);
    *size = needed;
    return true;
}

bool Echo() {
    return TraceEnabled(kTraceInfo, kInfoLevel);
}

}  // namespace

GC_ERROR Int32(int32_t value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size) {
    GC_ERROR status;
    // The && order means tracing is only tested for answers that were actually copied.
    if (Copy(INFO_DATATYPE_INT32, &value, sizeof value, type, buffer, size, status) && Echo()) {
        TraceOut("Identifier '%s' (INFO_DATATYPE_INT32 type, %llu size) : %d ", name, 4ull, value);
    }
    return status;
}

GC_ERROR UInt32(uint32_t value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size) {
    GC_ERROR status;
    if (Copy(INFO_DATATYPE_UINT32, &value, sizeof value, type, buffer, size, status) && Echo()) {
        TraceOut("Identifier '%s' (INFO_DATATYPE_UINT32 type, %llu size) : %u ", name, 4ull, value);
    }
    return status;
}

GC_ERROR UInt64(uint64_t value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size) {
    GC_ERROR status;
    if (Copy(INFO_DATATYPE_UINT64, &value, sizeof value, type, buffer, size, status) && Echo()) {
        TraceOut("Identifier '%s' (INFO_DATATYPE_UINT64 type, %llu size) : %lu ", name, 8ull,
                 static_cast<unsigned long>(value));
    }
    return status;
}

GC_ERROR SizeT(uint64_t value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size) {
    GC_ERROR status;
    // The uint64_t is narrowed to size_t before copying, so the answer is sizeof(size_t) bytes: 8
    // on a 64-bit build, 4 on a 32-bit one, where 0x100000001 would become 1.
    const size_t v = static_cast<size_t>(value);
    if (Copy(INFO_DATATYPE_SIZET, &v, sizeof v, type, buffer, size, status) && Echo()) {
        TraceOut("Identifier '%s' (INFO_DATATYPE_SIZET type, %llu size) : %llu ", name,
                 static_cast<unsigned long long>(sizeof v), static_cast<unsigned long long>(v));
    }
    return status;
}

GC_ERROR Ptr(const void* value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size) {
    GC_ERROR status;
    // The pointer value itself is copied, sizeof(void*) bytes, not what it points to.
    if (Copy(INFO_DATATYPE_PTR, &value, sizeof value, type, buffer, size, status) && Echo()) {
        TraceOut("Identifier '%s' (INFO_DATATYPE_PTR type, %llu size) : %p ", name,
                 static_cast<unsigned long long>(sizeof value), value);
    }
    return status;
}

GC_ERROR Bool8(bool value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size) {
    GC_ERROR status;
    // bool is turned into exactly one byte, 0 or 1, so the BOOL8 answer has a fixed layout.
    const uint8_t v = value ? 1 : 0;
    if (Copy(INFO_DATATYPE_BOOL8, &v, sizeof v, type, buffer, size, status) && Echo()) {
        TraceOut("Identifier '%s' (INFO_DATATYPE_BOOL8 type, %llu size) : %d", name, 1ull, static_cast<int>(v));
    }
    return status;
}

GC_ERROR String(const std::string& value, const char* name, INFO_DATATYPE* type, void* buffer, size_t* size) {
    GC_ERROR status;
    // The count includes the NUL that c_str provides: "abc" needs 4 bytes and the copy carries the
    // terminator.
    const size_t needed = value.size() + 1;
    if (Copy(INFO_DATATYPE_STRING, value.c_str(), needed, type, buffer, size, status) && Echo()) {
        TraceOut("Identifier '%s' (INFO_DATATYPE_STRING type, %llu size) : %s ", name,
                 static_cast<unsigned long long>(needed), value.c_str());
    }
    return status;
}

GC_ERROR Bytes(const void* value, size_t length, INFO_DATATYPE* type, void* buffer, size_t* size) {
    GC_ERROR status;
    // Copy's result is dropped because raw bytes are never echoed; status alone gives the outcome.
    Copy(INFO_DATATYPE_BUFFER, value, length, type, buffer, size, status);
    return status;
}

GC_ERROR NotImplemented(INFO_DATATYPE* type, size_t* size) {
    *type = INFO_DATATYPE_UNKNOWN;
    *size = 0;
    return GC_ERR_NOT_IMPLEMENTED;
}

}  // namespace info
