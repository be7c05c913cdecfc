// Data-stream module interface, driven by the DS* functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/IModule.h"

// A stream is also a module, so beside its buffer operations it has its own port, handles and
// event registration.
class IStream : public IModule {
public:
    virtual GC_ERROR Open() = 0;
    virtual void Close() = 0;

    // Two ways to announce a buffer: this one without memory, the next with the caller's memory;
    // both take a private pointer and yield a buffer handle.
    virtual GC_ERROR AllocAndAnnounceBuffer(uint64_t size, void* privateData, BUFFER_HANDLE* buffer) = 0;
    virtual GC_ERROR AnnounceBuffer(void* memory, uint64_t size, void* privateData, BUFFER_HANDLE* buffer) = 0;
    // Revoking hands back both the memory and the private pointer through out-parameters.
    virtual GC_ERROR RevokeBuffer(BUFFER_HANDLE buffer, void** memory, void** privateData) = 0;
    virtual GC_ERROR GetBufferID(uint32_t index, BUFFER_HANDLE* buffer) = 0;
    // Stream-level info by STREAM_INFO_CMD; info about one buffer goes through GetBufferInfo with
    // that buffer's handle.
    virtual GC_ERROR GetInfo(STREAM_INFO_CMD command, INFO_DATATYPE* type, void* value, size_t* size) = 0;
    virtual GC_ERROR QueueBuffer(BUFFER_HANDLE buffer) = 0;
    virtual GC_ERROR FlushQueue(ACQ_QUEUE_TYPE operation) = 0;
    virtual GC_ERROR StartAcquisition(ACQ_START_FLAGS flags, uint64_t count) = 0;
    virtual GC_ERROR StopAcquisition(ACQ_STOP_FLAGS flags) = 0;
    virtual GC_ERROR GetBufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, INFO_DATATYPE* type, void* value,
                                   size_t* size) = 0;
    virtual GC_ERROR GetBufferChunkData(BUFFER_HANDLE buffer, SINGLE_CHUNK_DATA* chunks, size_t* count) = 0;
    // The new-buffer event's extraction: the next filled buffer as {handle, private pointer}.
    virtual GC_ERROR GetNextDeliveredBuffer(void* data, size_t* size) = 0;
    // Per-part info is addressed by buffer handle plus part index, with the same type, value and
    // size outputs as GetBufferInfo.
    virtual GC_ERROR GetNumBufferParts(BUFFER_HANDLE buffer, uint32_t* count) = 0;
    virtual GC_ERROR GetBufferPartInfo(BUFFER_HANDLE buffer, uint32_t part, BUFFER_PART_INFO_CMD command,
                                       INFO_DATATYPE* type, void* value, size_t* size) = 0;
    // The stream's ID, by which its device closes it.
    virtual std::string GetID() = 0;
};
