// One camera streamed through a producer's exported functions, set up as a
// consumer does it: TLOpen down to the first device of the first interface, the
// image size written to the remote port, the data stream with buffers of the
// consumer's own memory announced and queued, the new-buffer event registered
// and the acquisition started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exported/GenTLApi.h"

class GenTLSession {
public:
    explicit GenTLSession(GenTLApi& api) : api_(api) {}
    ~GenTLSession() { Close(); }
    GenTLSession(const GenTLSession&) = delete;
    GenTLSession& operator=(const GenTLSession&) = delete;

    // Who provides the buffers' memory: the consumer (DSAnnounceBuffer, every
    // page touched before the first frame) or the producer (DSAllocAndAnnounceBuffer).
    enum class Memory { kConsumer, kProducer };

    // Prepare, then Start. False with the failed step in `error`.
    bool Open(std::uint32_t width, std::uint32_t height, std::size_t bufferCount, std::string& error);
    // Everything up to the start: the stream with its buffers announced and
    // queued, and the new-buffer event registered.
    bool Prepare(std::uint32_t width, std::uint32_t height, std::size_t bufferCount, Memory memory, std::string& error);
    // DSStartAcquisition.
    bool Start(std::string& error);
    // Stops the acquisition and closes everything Open opened.
    void Close();

    // The next delivered buffer (waits up to `timeoutMs`); null on failure, with
    // the status in `status`. A wake-up without a buffer (GC_ERR_NO_DATA) waits again.
    void* NextBuffer(std::uint64_t timeoutMs, GC_ERROR* status);
    // Monotonic nanoseconds at which the driver filled the buffer (BUFFER_INFO_TIMESTAMP).
    std::uint64_t Timestamp(void* buffer);
    std::size_t SizeFilled(void* buffer);
    std::uint64_t FrameId(void* buffer);
    GC_ERROR Requeue(void* buffer) { return api_.DSQueueBuffer(stream_, buffer); }

    std::size_t Payload() const { return payload_; }
    // EventGetData calls so far that woke without a buffer.
    std::uint64_t EmptyWakeUps() const { return emptyWakeUps_; }
    // Frames the producer lost so far (STREAM_INFO_NUM_UNDERRUN): none of the
    // consumer's buffers was queued when they came, or the driver skipped them.
    std::uint64_t LostFrames();

private:
    template <class T>
    T BufferInfo(void* buffer, BUFFER_INFO_CMD command);

    GenTLApi& api_;
    void* system_ = nullptr;
    void* iface_ = nullptr;
    void* device_ = nullptr;
    void* stream_ = nullptr;
    void* event_ = nullptr;
    bool acquiring_ = false;
    std::size_t payload_ = 0;
    std::uint64_t emptyWakeUps_ = 0;
    std::vector<void*> buffers_;
    std::vector<std::vector<std::uint8_t>> memory_;
};
