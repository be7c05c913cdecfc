// A buffer of the camera's data stream: the generic stream buffer plus the
// identifier under which the capture engine knows its memory.
#pragma once

#include <cstdint>

#include "framework/DefaultStreamBuffer.h"

class StreamBuffer : public CDefaultStreamBuffer {
public:
    StreamBuffer(uint64_t index, uint64_t parentHandle) : CDefaultStreamBuffer(index, parentHandle) {}

    // The camera delivers no chunk data: no chunks for a complete buffer with
    // memory, GC_ERR_INVALID_HANDLE for any other.
    GC_ERROR GetChunkData(SINGLE_CHUNK_DATA* chunks, size_t* count) override;

    // The engine's identifier of the buffer's memory; 0 while not registered.
    uint64_t m_grabBufferId = 0;
};
