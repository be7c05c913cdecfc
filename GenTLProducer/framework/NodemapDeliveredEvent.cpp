/*
 * The device's module event is a queue of equal-size records under a recursive mutex. PushEvent
 * appends an 8-byte header (magic, event ID) plus the data zero-padded to maxDataSize_, counts it
 * as fired and sets the signal; ExtractEventData hands out and removes the oldest record,
 * resetting the signal once the queue is empty. GetDataInfo reads the header back from a delivered
 * record. Init must run before PushEvent, as it creates the signal, and Deinit kills the event,
 * empties the queue and closes the signal.
 */
#include "framework/NodemapDeliveredEvent.h"

#include <cerrno>
#include <cstring>

#include "framework/InfoAnswer.h"

// Each pushed event counts once as fired, when it is pushed; reading it, or
// asking for its size, does not count it again.
CNodemapDeliveredEvent::CNodemapDeliveredEvent(uint64_t maxDataSize)
    : CDefaultEvent(FiredCount::kByKind), maxDataSize_(maxDataSize) {}

CNodemapDeliveredEvent::~CNodemapDeliveredEvent() {
    // The qualified call names this class's Deinit explicitly, so the queue and signal are torn
    // down before the base destructor runs.
    CNodemapDeliveredEvent::Deinit();
}

GC_ERROR CNodemapDeliveredEvent::Init() {
    boost::lock_guard<boost::recursive_mutex> lock(queueMutex_);
    // A second Init would create a second signal; the check keeps the first one.
    if (signal_ != nullptr) {
        return GC_ERR_RESOURCE_IN_USE;
    }
    signal_ = WaitExEventCreate();
    WaitExEvent* watched[] = {signal_};
    return CDefaultEvent::Init(watched, 1);
}

void CNodemapDeliveredEvent::PushEvent(uint32_t eventId, const void* data, uint64_t size) {
    boost::lock_guard<boost::recursive_mutex> lock(queueMutex_);
    if (size > maxDataSize_) {
        return;
    }
    // Every record has the same size whatever was pushed: with maxDataSize_ 16 and a 5-byte
    // payload the record is 24 bytes, its last 11 zero.
    std::vector<uint8_t> item(kHeaderSize + maxDataSize_, 0);
    const uint32_t header[2] = {kMagic, eventId};
    std::memcpy(item.data(), header, sizeof header);
    // Zero size or null data queues a header-only record whose payload is all zeros.
    if (size != 0 && data != nullptr) {
        std::memcpy(item.data() + kHeaderSize, data, size);
    }
    items_.push_back(std::move(item));
    AddFired();
    WaitExEventSet(signal_);
}

void CNodemapDeliveredEvent::ClearQueue() {
    boost::lock_guard<boost::recursive_mutex> lock(queueMutex_);
    items_.clear();
    if (signal_ != nullptr) {
        WaitExEventReset(signal_);
    }
}

GC_ERROR CNodemapDeliveredEvent::Flush() {
    ClearQueue();
    return GC_ERR_SUCCESS;
}

bool CNodemapDeliveredEvent::Deinit() {
    Kill();
    ClearQueue();
    const bool removed = CDefaultEvent::Deinit();
    boost::lock_guard<boost::recursive_mutex> lock(queueMutex_);
    // The signal is closed last, after the base Deinit that received it in Init; nulling it makes
    // a later ClearQueue skip the reset and lets Init run again.
    WaitExEventClose(signal_);
    signal_ = nullptr;
    return removed;
}

GC_ERROR CNodemapDeliveredEvent::ExtractEventData(void* buffer, size_t* size) {
    if (size == nullptr) {
        return GC_ERR_INVALID_PARAMETER;
    }
    boost::lock_guard<boost::recursive_mutex> lock(queueMutex_);
    if (items_.empty()) {
        return GC_ERR_NOT_AVAILABLE;
    }
    const std::vector<uint8_t>& item = items_.front();
    // A size query: the record's size is reported and the record stays queued.
    if (buffer == nullptr) {
        *size = item.size();
        return GC_ERR_SUCCESS;
    }
    // The record stays queued for a retry with a larger buffer, and *size is unchanged.
    if (*size < item.size()) {
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, item.data(), item.size());
    *size = item.size();
    // Only a complete copy removes the record.
    items_.pop_front();
    if (items_.empty()) {
        WaitExEventReset(signal_);
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR CNodemapDeliveredEvent::GetInfo(EVENT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    boost::lock_guard<boost::recursive_mutex> lock(queueMutex_);
    switch (command) {
        case EVENT_EVENT_TYPE:
            return info::Int32(EVENT_MODULE, "EVENT_EVENT_TYPE", type, buffer, size);
        case EVENT_NUM_IN_QUEUE:
            // Records still waiting, not those already extracted.
            return info::UInt64(items_.size(), "EVENT_NUM_IN_QUEUE", type, buffer, size);
        case EVENT_NUM_FIRED:
            return info::UInt64(GetFiredCount(), "EVENT_NUM_FIRED", type, buffer, size);
        case EVENT_SIZE_MAX:
            // Includes the header, e.g. 16 + 8 = 24, the size every delivered record has;
            // EVENT_INFO_DATA_SIZE_MAX is the payload alone.
            return info::SizeT(maxDataSize_ + kHeaderSize, "EVENT_SIZE_MAX", type, buffer, size);
        case EVENT_INFO_DATA_SIZE_MAX:
            return info::SizeT(maxDataSize_, "EVENT_INFO_DATA_SIZE_MAX", type, buffer, size);
        default:
            return info::NotImplemented(type, size);
    }
}

GC_ERROR CNodemapDeliveredEvent::GetDataInfo(const void* data, size_t dataSize, EVENT_DATA_INFO_CMD command,
                                             INFO_DATATYPE* type, void* buffer, size_t* size) {
    // Works on the caller's copy of a record, so it takes no queue lock.
    if (data == nullptr || dataSize < kHeaderSize) {
        return GC_ERR_INVALID_PARAMETER;
    }
    uint32_t header[2];
    std::memcpy(header, data, sizeof header);
    // The magic marks a buffer as one of these records; anything else gives GC_ERR_INVALID_BUFFER.
    if (header[0] != kMagic) {
        return GC_ERR_INVALID_BUFFER;
    }
    switch (command) {
        case EVENT_DATA_ID:
            return info::Int32(static_cast<int32_t>(header[1]), "EVENT_DATA_ID", type, buffer, size);
        case EVENT_DATA_VALUE:
            // The value is everything after the header, padding included: a 24-byte record yields
            // 16 bytes even when fewer were pushed.
            return info::Bytes(static_cast<const uint8_t*>(data) + kHeaderSize, dataSize - kHeaderSize, type, buffer,
                               size);
        case EVENT_DATA_NUMID:
            // The ID is sign-extended through int32_t: an ID of 0xFFFFFFFF reads back as
            // 0xFFFFFFFFFFFFFFFF here and as -1 from EVENT_DATA_ID.
            return info::UInt64(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(header[1]))),
                                "EVENT_DATA_NUMID", type, buffer, size);
        default:
            return info::NotImplemented(type, size);
    }
}
