/*
 * Implements a new-buffer event bound to one stream. Init records the stream; Deinit detaches it
 * and then waits until every call running through WithSource has left, so the stream is not used
 * through those calls after Deinit returns. Such calls count themselves in users_ under
 * usersMutex_, and the last to leave signals usersLeft_. Event data comes from the stream's
 * DeliverToEvent, and GetDataInfo decodes an EVENT_NEW_BUFFER_DATA record copied from the caller.
 */
#include "framework/EventNewBuffer.h"

#include <cstring>

#include "framework/DefaultStream.h"
#include "framework/InfoAnswer.h"

namespace {

// The whole record is the maximum event size. The handle alone is the smallest data GetDataInfo
// accepts and the maximum info data size.
constexpr size_t kRecordSize = sizeof(EVENT_NEW_BUFFER_DATA);
constexpr size_t kHandleSize = sizeof(BUFFER_HANDLE);

}  // namespace

CEventNewBuffer::~CEventNewBuffer() {
    CEventNewBuffer::Deinit();
}

// The stream is recorded before the base Init, so WithSource can find the stream as soon as the
// event is set up.
GC_ERROR CEventNewBuffer::Init(CDefaultStream* stream, WaitExEvent** objects, uint64_t count) {
    {
        std::lock_guard<std::mutex> lock(usersMutex_);
        source_ = stream;
        sourceGone_ = false;
    }
    return CDefaultEvent::Init(objects, count);
}

bool CEventNewBuffer::Deinit() {
    // The stream stays reachable until the waiter has left: a waiter that
    // already saw a buffer then ends with GC_ERR_ABORT like any other.
    const bool removed = CDefaultEvent::Deinit();
    CDefaultStream* stream = nullptr;
    {
        std::lock_guard<std::mutex> lock(usersMutex_);
        // exchange takes the stream and clears source_ in one step, so new WithSource calls return
        // GC_ERR_NOT_INITIALIZED. A second Deinit gets null and skips the wait.
        stream = source_.exchange(nullptr);
        sourceGone_ = true;
    }
    if (stream != nullptr) {
        // Users that wait for the stream's lock, which the caller may hold,
        // give up; the others finish. Only then may the stream go.
        stream->WakeDeliveryWaiters();
        std::unique_lock<std::mutex> lock(usersMutex_);
        // Runs only when a stream was attached, and blocks until each counted user has run Leave.
        usersLeft_.wait(lock, [this] { return users_ == 0; });
    }
    return removed;
}

template <class Call>
GC_ERROR CEventNewBuffer::WithSource(Call call) {
    CDefaultStream* stream = nullptr;
    {
        std::lock_guard<std::mutex> lock(usersMutex_);
        stream = source_;
        if (stream == nullptr) {
            return GC_ERR_NOT_INITIALIZED;
        }
        ++users_;
    }
    struct Leave {
        CEventNewBuffer& event;
        ~Leave() {
            std::lock_guard<std::mutex> lock(event.usersMutex_);
            if (--event.users_ == 0) {
                event.usersLeft_.notify_all();
            }
        }
    } leave{*this};
    return stream->RunForEvent(sourceGone_, [&] { return call(*stream); });
}

GC_ERROR CEventNewBuffer::ExtractEventData(void* buffer, size_t* size) {
    CDefaultStream* stream = source_;
    if (stream == nullptr) {
        return GC_ERR_NOT_INITIALIZED;
    }
    // Without a stream this answers GC_ERR_NOT_INITIALIZED; otherwise the stream fills the buffer,
    // and the teardown flag goes with the call.
    return stream->DeliverToEvent(TearingDownFlag(), buffer, size);
}

void CEventNewBuffer::OnTeardown() {
    if (CDefaultStream* stream = source_) {
        stream->WakeDeliveryWaiters();
    }
}

GC_ERROR CEventNewBuffer::Flush() {
    // OUTPUT_DISCARD moves the stream's output buffers back to its announced queue, so they must
    // be queued again before they can be filled.
    return WithSource([](CDefaultStream& stream) { return stream.FlushQueue(ACQ_QUEUE_OUTPUT_DISCARD); });
}

GC_ERROR CEventNewBuffer::GetInfo(EVENT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    // Every command needs an attached stream, even those whose answers are fixed.
    if (source_ == nullptr) {
        return GC_ERR_NOT_INITIALIZED;
    }
    switch (command) {
        case EVENT_EVENT_TYPE:
            return info::Int32(EVENT_NEW_BUFFER, "EVENT_EVENT_TYPE", type, buffer, size);
        case EVENT_NUM_IN_QUEUE:
            // The queued count is the stream's STREAM_INFO_NUM_AWAIT_DELIVERY, read under the user
            // count.
            return WithSource([&](CDefaultStream& stream) {
                return stream.GetInfo(STREAM_INFO_NUM_AWAIT_DELIVERY, type, buffer, size);
            });
        case EVENT_NUM_FIRED:
            return info::UInt64(GetFiredCount(), "EVENT_NUM_FIRED", type, buffer, size);
        case EVENT_SIZE_MAX:
            return info::SizeT(kRecordSize, "EVENT_SIZE_MAX", type, buffer, size);
        case EVENT_INFO_DATA_SIZE_MAX:
            return info::SizeT(kHandleSize, "EVENT_INFO_DATA_SIZE_MAX", type, buffer, size);
        default:
            return info::NotImplemented(type, size);
    }
}

GC_ERROR CEventNewBuffer::GetDataInfo(const void* data, size_t dataSize, EVENT_DATA_INFO_CMD command,
                                      INFO_DATATYPE* type, void* buffer, size_t* size) {
    // Data must hold at least a buffer handle.
    if (data == nullptr || dataSize < kHandleSize) {
        return GC_ERR_INVALID_PARAMETER;
    }
    EVENT_NEW_BUFFER_DATA record{};
    // Bytes past dataSize stay zero. Example: with dataSize equal to kHandleSize only the handle
    // is copied, and pUserPointer stays null.
    std::memcpy(&record, data, std::min(dataSize, kRecordSize));
    switch (command) {
        case EVENT_DATA_ID:
            return info::Ptr(record.BufferHandle, "-", type, buffer, size);
        case EVENT_DATA_VALUE:
            // The private pointer is the record's second word: only a whole record has it.
            if (dataSize < kRecordSize) {
                return GC_ERR_BUFFER_TOO_SMALL;
            }
            return info::Ptr(record.pUserPointer, "-", type, buffer, size);
        case EVENT_DATA_NUMID:
            // The numeric ID is the handle's bits as an integer, the same value the stream uses as
            // its buffer map key.
            return info::UInt64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record.BufferHandle)),
                                "EVENT_DATA_NUMID", type, buffer, size);
        default:
            return info::NotImplemented(type, size);
    }
}
