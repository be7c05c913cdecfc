/*
 * Binds a stream buffer to its memory and answers the consumer's questions about the buffer and
 * its parts. Init first releases whatever the buffer held, then either adopts the consumer's
 * memory or allocates its own and pre-faults it through Populate. ReleaseMemory frees only
 * producer-allocated memory, unregisters a handle that IsBufferHandle refuses, zeroes the handle
 * and resets the frame information, so every Init, Deinit and the destructor leave the same empty
 * state. GetInfo and GetBufferPartInfo read the frame fields that the acquisition wrote; port,
 * event and chunk calls answer GC_ERR_NOT_IMPLEMENTED.
 */
#include "framework/DefaultStreamBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "capi/HandleRegistry.h"
#include "framework/InfoAnswer.h"
#include "framework/Trace.h"

// Older C libraries (glibc before 2.35) lack the name; kernels before 5.14 refuse
// the request, and the pages are then touched one by one.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// The payloadType value on which GetInfo withholds the buffer-wide image geometry, since it then
// belongs to the parts.
constexpr uint64_t kPayloadTypeMultiPart = 10;
// Answered as BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE for every part, whatever the part holds.
constexpr uint64_t kPfncNamespace32 = 4;

// Backs every page of fresh memory now, so that the first frame copied into it
// does not stop at each page for the kernel: one request for the whole range,
// or a write to each page where the kernel does not know the request. The
// contents stay as they are.
void Populate(uint8_t* memory, uint64_t size) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start, so the range begins at the page holding the first byte:
    // with 4096-byte pages, memory at 0x1010 gives first 0x1000.
    const auto first = reinterpret_cast<uintptr_t>(memory) & ~(page - 1);
    const auto end = reinterpret_cast<uintptr_t>(memory) + size;
    if (madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0) {
        return;
    }
    // Requires size > 0, because memory[size - 1] below would wrap around; Init guards this.
    for (uint64_t offset = 0; offset < size; offset += page) {
        memory[offset] = 0;
    }
    // Stepping from an unaligned start can miss the last page: memory at 0x1010 with size 0x2000
    // touches 0x1010 and 0x2010, and only this write reaches the page at 0x3000 that holds byte
    // 0x300F.
    memory[size - 1] = 0;
}

}  // namespace

CDefaultStreamBuffer::CDefaultStreamBuffer(uint64_t index, uint64_t parentHandle)
    : CQueueableStreamBuffer(index), parentHandle_(parentHandle) {
    // Qualified, so this class's Reset fills in the frame fields, which have no initializers of
    // their own.
    CDefaultStreamBuffer::Reset();
}

CDefaultStreamBuffer::~CDefaultStreamBuffer() {
    // Frees producer-allocated memory and drops a registered handle, the same as Deinit.
    ReleaseMemory();
}

// Each port and event call answers GC_ERR_NOT_IMPLEMENTED and leaves its out-parameters untouched.
GC_ERROR CDefaultStreamBuffer::GetNumPortURLs(uint32_t*) {
    return GC_ERR_NOT_IMPLEMENTED;
}
GC_ERROR CDefaultStreamBuffer::GetPortInfo(PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) {
    return GC_ERR_NOT_IMPLEMENTED;
}
GC_ERROR CDefaultStreamBuffer::GetPortURL(char*, size_t*) {
    return GC_ERR_NOT_IMPLEMENTED;
}
GC_ERROR CDefaultStreamBuffer::GetPortURLInfo(uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*) {
    return GC_ERR_NOT_IMPLEMENTED;
}
GC_ERROR CDefaultStreamBuffer::WritePort(uint64_t, const void*, size_t*) {
    return GC_ERR_NOT_IMPLEMENTED;
}
GC_ERROR CDefaultStreamBuffer::ReadPort(uint64_t, void*, size_t*) {
    return GC_ERR_NOT_IMPLEMENTED;
}
GC_ERROR CDefaultStreamBuffer::RegisterEvent(EVENT_TYPE, EVENT_HANDLE*) {
    return GC_ERR_NOT_IMPLEMENTED;
}
GC_ERROR CDefaultStreamBuffer::UnregisterEvent(EVENT_TYPE) {
    return GC_ERR_NOT_IMPLEMENTED;
}

GC_ERROR CDefaultStreamBuffer::Init(uint64_t size, void* buffer, void* privateData) {
    // Frees memory from an earlier Init and zeroes handle_, so SetHandle must follow Init, never
    // precede it.
    ReleaseMemory();
    userPointer_ = privateData;
    size_ = size;
    if (buffer != nullptr) {
        memory_ = buffer;
        producerAllocated_ = false;
    } else {
        // A failed allocation throws std::bad_alloc out of Init rather than returning an error
        // code; a size of 0 still yields a non-null, zero-length array.
        auto* allocated = new uint8_t[size];
        // Populate would write to memory[size - 1], so a zero-length buffer skips it.
        if (size > 0) {
            Populate(allocated, size);
        }
        memory_ = allocated;
        producerAllocated_ = true;
    }
    return GC_ERR_SUCCESS;
}

void CDefaultStreamBuffer::Deinit() {
    ReleaseMemory();
}

void CDefaultStreamBuffer::ReleaseMemory() {
    // Consumer-supplied memory is only forgotten, never freed.
    if (producerAllocated_ && memory_ != nullptr) {
        delete[] static_cast<uint8_t*>(memory_);
    }
    memory_ = nullptr;
    producerAllocated_ = false;
    userPointer_ = nullptr;
    // A handle that IsBufferHandle accepts is not unregistered here.
    if (handle_ != 0 && !IsBufferHandle(handle_)) {
        CHandleRegistry::Instance().Unregister(handle_);
    }
    handle_ = 0;
    Reset();
}

void CDefaultStreamBuffer::Reset() {
    // Leaves captureErrorCode and captureErrorMessage alone, so they keep the last values written
    // to them.
    sizeFilled = dataSize = timestamp = 0;
    newData = incomplete = false;
    width = height = 1;
    xOffset = yOffset = xPadding = yPadding = 0;
    frameId = 0;
    imagePresent = true;
    imageOffset = payloadType = pixelFormat = pixelFormatNamespace = 0;
    pixelEndianness = 0;
    deliveredImageHeight = deliveredChunkPayloadSize = chunkLayoutId = 0;
    containsChunkData = false;
    partCount = 0;
    // Part holds only pointers and integers, so zero bytes give null bases and zero sizes.
    std::memset(parts, 0, sizeof parts);
}

GC_ERROR CDefaultStreamBuffer::GetInfo(BUFFER_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    switch (command) {
        case BUFFER_INFO_TIMESTAMP:
        case BUFFER_INFO_FRAMEID:
        case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
        case BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE:
            // Per-frame values exist only once a frame has landed; this check runs before the
            // multi-part one, so on a multi-part buffer without new data DELIVERED_IMAGEHEIGHT
            // answers GC_ERR_NOT_AVAILABLE, not GC_ERR_NO_DATA.
            if (!newData) {
                return GC_ERR_NOT_AVAILABLE;
            }
            break;
        default:
            break;
    }
    if (payloadType == kPayloadTypeMultiPart) {
        switch (command) {
            // The consumer must ask GetBufferPartInfo for these; YPADDING is not in the list and
            // still answers the buffer-wide value.
            case BUFFER_INFO_WIDTH:
            case BUFFER_INFO_HEIGHT:
            case BUFFER_INFO_XOFFSET:
            case BUFFER_INFO_YOFFSET:
            case BUFFER_INFO_XPADDING:
            case BUFFER_INFO_PIXELFORMAT:
            case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
            case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
                return GC_ERR_NO_DATA;
            default:
                break;
        }
    }
    switch (static_cast<int32_t>(command)) {
        case BUFFER_INFO_BASE:
            // BASE and USER_PTR go to info::Ptr with "-" as their name, unlike the other commands,
            // which pass their command name.
            return info::Ptr(memory_, "-", type, buffer, size);
        case BUFFER_INFO_SIZE:
            return info::SizeT(size_, "BUFFER_INFO_SIZE", type, buffer, size);
        case BUFFER_INFO_USER_PTR:
            return info::Ptr(userPointer_, "-", type, buffer, size);
        case BUFFER_INFO_TIMESTAMP:
            return info::UInt64(timestamp, "BUFFER_INFO_TIMESTAMP", type, buffer, size);
        case BUFFER_INFO_NEW_DATA:
            return info::Bool8(newData, "BUFFER_INFO_NEW_DATA", type, buffer, size);
        case BUFFER_INFO_IS_INCOMPLETE:
            return info::Bool8(incomplete, "BUFFER_INFO_IS_INCOMPLETE", type, buffer, size);
        case BUFFER_INFO_SIZE_FILLED:
            return info::SizeT(sizeFilled, "BUFFER_INFO_SIZE_FILLED", type, buffer, size);
        case BUFFER_INFO_WIDTH:
            return info::SizeT(width, "BUFFER_INFO_WIDTH", type, buffer, size);
        case BUFFER_INFO_HEIGHT:
            return info::SizeT(height, "BUFFER_INFO_HEIGHT", type, buffer, size);
        case BUFFER_INFO_XOFFSET:
            return info::SizeT(xOffset, "BUFFER_INFO_XOFFSET", type, buffer, size);
        case BUFFER_INFO_YOFFSET:
            return info::SizeT(yOffset, "BUFFER_INFO_YOFFSET", type, buffer, size);
        case BUFFER_INFO_XPADDING:
            return info::SizeT(xPadding, "BUFFER_INFO_XPADDING", type, buffer, size);
        case BUFFER_INFO_YPADDING:
            return info::SizeT(yPadding, "BUFFER_INFO_YPADDING", type, buffer, size);
        case BUFFER_INFO_FRAMEID:
            return info::UInt64(frameId, "BUFFER_INFO_FRAMEID", type, buffer, size);
        case BUFFER_INFO_IMAGEPRESENT:
            return info::Bool8(imagePresent, "BUFFER_INFO_IMAGEPRESENT", type, buffer, size);
        case BUFFER_INFO_IMAGEOFFSET:
            return info::SizeT(imageOffset, "BUFFER_INFO_IMAGEOFFSET", type, buffer, size);
        case BUFFER_INFO_PAYLOADTYPE:
            return info::SizeT(payloadType, "BUFFER_INFO_PAYLOADTYPE", type, buffer, size);
        case BUFFER_INFO_PIXELFORMAT:
            return info::UInt64(pixelFormat, "BUFFER_INFO_PIXELFORMAT", type, buffer, size);
        case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
            return info::UInt64(pixelFormatNamespace, "BUFFER_INFO_PIXELFORMAT_NAMESPACE", type, buffer, size);
        case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
            return info::SizeT(deliveredImageHeight, "BUFFER_INFO_DELIVERED_IMAGEHEIGHT", type, buffer, size);
        case BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE:
            return info::SizeT(deliveredChunkPayloadSize, "BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE", type, buffer, size);
        case BUFFER_INFO_CHUNKLAYOUTID:
            return info::UInt64(chunkLayoutId, "BUFFER_INFO_CHUNKLAYOUTID", type, buffer, size);
        case BUFFER_INFO_PIXEL_ENDIANNESS:
            return info::Int32(pixelEndianness, "BUFFER_INFO_PIXEL_ENDIANNESS", type, buffer, size);
        case BUFFER_INFO_DATA_SIZE:
            return info::SizeT(dataSize, "BUFFER_INFO_DATA_SIZE", type, buffer, size);
        case BUFFER_INFO_TIMESTAMP_NS:
        case BUFFER_INFO_DATA_LARGER_THAN_BUFFER:
            // Returned directly, without passing type and size through info::NotImplemented as the
            // default case does.
            return GC_ERR_NOT_IMPLEMENTED;
        case BUFFER_INFO_CONTAINS_CHUNKDATA:
            return info::Bool8(containsChunkData, "BUFFER_INFO_CONTAINS_CHUNKDATA", type, buffer, size);
        case BUFFER_INFO_HALVIK_XAPI_ERROR_CODE:
            // These two hold whatever the capture code last stored; Reset does not clear them
            // between frames.
            return info::UInt32(captureErrorCode, "BUFFER_INFO_HALVIK_XAPI_ERROR_CODE", type, buffer, size);
        case BUFFER_INFO_HALVIK_XAPI_ERROR_MSG:
            return info::String(captureErrorMessage, "BUFFER_INFO_HALVIK_XAPI_ERROR_MSG", type, buffer, size);
        default:
            return info::NotImplemented(type, size);
    }
}

GC_ERROR CDefaultStreamBuffer::GetChunkData(SINGLE_CHUNK_DATA*, size_t*) {
    return GC_ERR_NOT_IMPLEMENTED;
}

GC_ERROR CDefaultStreamBuffer::GetNumParts(uint32_t* count) {
    // A partCount of 0 marks a single-part buffer; the consumer gets GC_ERR_NO_DATA and count is
    // left unwritten.
    if (partCount == 0) {
        return GC_ERR_NO_DATA;
    }
    *count = static_cast<uint32_t>(partCount);
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStreamBuffer::GetBufferPartInfo(uint32_t part, BUFFER_PART_INFO_CMD command, INFO_DATATYPE* type,
                                                 void* buffer, size_t* size) {
    if (partCount == 0) {
        return GC_ERR_NO_DATA;
    }
    // Checking kMaxParts as well keeps a partCount above the array size from indexing past parts:
    // with partCount 12, part 10 answers GC_ERR_INVALID_INDEX.
    if (part >= partCount || part >= kMaxParts) {
        return GC_ERR_INVALID_INDEX;
    }
    const Part& p = parts[part];
    switch (command) {
        case BUFFER_PART_INFO_BASE:
            return info::Ptr(p.base, "BUFFER_PART_INFO_BASE", type, buffer, size);
        case BUFFER_PART_INFO_DATA_SIZE:
            return info::SizeT(p.dataSize, "BUFFER_PART_INFO_DATA_SIZE", type, buffer, size);
        case BUFFER_PART_INFO_DATA_TYPE:
            return info::Int32(p.dataType, "BUFFER_PART_INFO_DATA_TYPE", type, buffer, size);
        case BUFFER_PART_INFO_DATA_FORMAT:
            return info::UInt64(p.dataFormat, "BUFFER_PART_INFO_DATA_FORMAT", type, buffer, size);
        case BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE:
            return info::UInt64(kPfncNamespace32, "BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE", type, buffer, size);
        case BUFFER_PART_INFO_WIDTH:
            return info::SizeT(p.width, "BUFFER_PART_INFO_WIDTH", type, buffer, size);
        case BUFFER_PART_INFO_HEIGHT:
            return info::SizeT(p.height, "BUFFER_PART_INFO_HEIGHT", type, buffer, size);
        case BUFFER_PART_INFO_XOFFSET:
            return info::SizeT(p.xOffset, "BUFFER_PART_INFO_XOFFSET", type, buffer, size);
        case BUFFER_PART_INFO_YOFFSET:
            return info::SizeT(p.yOffset, "BUFFER_PART_INFO_YOFFSET", type, buffer, size);
        case BUFFER_PART_INFO_XPADDING:
            return info::SizeT(p.xPadding, "BUFFER_PART_INFO_XPADDING", type, buffer, size);
        case BUFFER_PART_INFO_SOURCE_ID:
            return info::UInt64(p.sourceId, "BUFFER_PART_INFO_SOURCE_ID", type, buffer, size);
        default:
            // Only unknown part commands are traced, and only when entry and exit tracing is
            // enabled at level 5.
            if (TraceEnabled(kTraceEntryExit, 5)) {
                TraceOut("<-- Exit from %s:", "GetBufferPartInfo");
                TraceText("status = GC_ERR_NOT_IMPLEMENTED,Info not implemented");
            }
            return GC_ERR_NOT_IMPLEMENTED;
    }
}
