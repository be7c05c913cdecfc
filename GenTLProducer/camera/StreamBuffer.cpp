/*
 * Reports that a stream buffer holds no chunk data, and rejects incomplete or memoryless buffers.
 */
#include "camera/StreamBuffer.h"

GC_ERROR StreamBuffer::GetChunkData(SINGLE_CHUNK_DATA* /*chunks*/, size_t* count) {
    if (incomplete || GetBasePointer() == nullptr) {
        return GC_ERR_INVALID_HANDLE;
    }
    if (count != nullptr) {
        *count = 0;
    }
    return GC_ERR_SUCCESS;
}
