// Generic stream buffer: the memory that the consumer announced or that the
// producer allocated, the consumer's private pointer, and the frame information
// that the acquisition fills in. Its data stream creates, owns and locks it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/QueueableStreamBuffer.h"
#include "gentl/GenTLPrivate.h"

class CDefaultStreamBuffer : public CQueueableStreamBuffer {
public:
    static constexpr uint32_t kMaxParts = 10;

    struct Part {
        void* base;
        uint64_t dataSize;
        int32_t dataType;
        uint64_t sourceId;
        uint64_t dataFormat;
        uint64_t width, height, xOffset, yOffset, xPadding;
    };

    CDefaultStreamBuffer(uint64_t index, uint64_t parentHandle);
    CDefaultStreamBuffer(const CDefaultStreamBuffer&) = delete;
    CDefaultStreamBuffer& operator=(const CDefaultStreamBuffer&) = delete;
    ~CDefaultStreamBuffer() override;

    // A buffer has no port and no events.
    GC_ERROR GetNumPortURLs(uint32_t* count) override;
    GC_ERROR GetPortInfo(PORT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) override;
    GC_ERROR GetPortURL(char* buffer, size_t* size) override;
    GC_ERROR GetPortURLInfo(uint32_t index, URL_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                            size_t* size) override;
    GC_ERROR WritePort(uint64_t address, const void* buffer, size_t* size) override;
    GC_ERROR ReadPort(uint64_t address, void* buffer, size_t* size) override;
    GC_ERROR RegisterEvent(EVENT_TYPE type, EVENT_HANDLE* event) override;
    GC_ERROR UnregisterEvent(EVENT_TYPE type) override;

    uint64_t GetParentHandle() override { return parentHandle_; }
    uint64_t GetHandle() override { return handle_; }
    void SetHandle(uint64_t handle) override { handle_ = handle; }

    // Binds the given memory, or allocates size bytes when it is null.
    GC_ERROR Init(uint64_t size, void* buffer, void* privateData) override;
    void Deinit() override;

    virtual GC_ERROR GetInfo(BUFFER_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size);
    virtual GC_ERROR GetChunkData(SINGLE_CHUNK_DATA* chunks, size_t* count);
    virtual GC_ERROR GetNumParts(uint32_t* count);
    virtual GC_ERROR GetBufferPartInfo(uint32_t part, BUFFER_PART_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                                       size_t* size);
    virtual void* GetBasePointer() { return memory_; }
    virtual void* GetUserPointer() { return userPointer_; }
    virtual bool IsProducerAllocated() { return producerAllocated_; }
    // Restores the frame information (sizeFilled to parts); the capture error stays.
    virtual void Reset();

    uint64_t GetSize() const { return size_; }

    // Frame information, filled by the acquisition under the stream's lock.
    uint64_t sizeFilled;
    uint64_t dataSize;
    uint64_t timestamp;
    bool newData;
    bool incomplete;
    uint64_t width, height, xOffset, yOffset, xPadding, yPadding;
    uint64_t frameId;
    bool imagePresent;
    uint64_t imageOffset, payloadType, pixelFormat, pixelFormatNamespace;
    int32_t pixelEndianness;
    uint64_t deliveredImageHeight, deliveredChunkPayloadSize, chunkLayoutId;
    bool containsChunkData;
    uint64_t partCount;
    Part parts[kMaxParts];
    // Capture library status of a failed frame, and its text.
    uint32_t captureErrorCode = 0;
    std::string captureErrorMessage;

protected:
    void ReleaseMemory();

private:
    uint64_t handle_ = 0;
    const uint64_t parentHandle_;
    void* memory_ = nullptr;
    bool producerAllocated_ = false;
    void* userPointer_ = nullptr;
    uint64_t size_ = 0;
};
