// Acquisition, delivery, information, events, registers and life of CDefaultStream.
#include "framework/DefaultStream.h"

#include <cstring>
#include <stdexcept>

#include "capi/HandleRegistry.h"
#include "capi/LastError.h"
#include "framework/EmbeddedXml.h"
#include "framework/EventNewBuffer.h"
#include "framework/InfoAnswer.h"
#include "framework/InfoString.h"
#include "framework/RegisterHookArgs.h"
#include "gentl/GenTLPrivate.h"

namespace {

constexpr uint64_t kStreamIdAddress = 0x0;
constexpr size_t kStreamIdSize = 256;
constexpr uint64_t kStreamTypeAddress = 0x100;
constexpr uint64_t kAnnouncedCountAddress = 0x104;
constexpr uint64_t kBufferHandlingModeAddress = 0x108;
constexpr uint64_t kAnnounceMinimumAddress = 0x10C;
constexpr uint64_t kDeliveredCountAddress = 0x110;
constexpr uint64_t kInputCountAddress = 0x118;
constexpr uint64_t kOutputCountAddress = 0x11C;
constexpr uint64_t kStartedCountAddress = 0x120;
constexpr uint64_t kPayloadSizeAddress = 0x124;
constexpr uint64_t kIsGrabbingAddress = 0x128;
constexpr uint64_t kAlignmentAddress = 0x130;
constexpr uint64_t kAnnounceAnytimeAddress = 0x134;
constexpr uint64_t kAutoBufferPropertiesAddress = 0x138;
constexpr uint64_t kMaxNumBufferAddress = 0x13C;
constexpr uint64_t kMaxBufferSizeAddress = 0x140;
// Access codes for the register declarations.
constexpr uint32_t kReadOnly = 1;
constexpr uint32_t kReadWrite = 3;

// The hooked registers, in declaration order, with their access.
struct HookedRegister {
    uint64_t address;
    uint32_t access;
};
// Each of these is declared with this stream as its hook; only the last four are writable, the
// range OnRegisterWrite accepts.
constexpr HookedRegister kHookedRegisters[] = {
    {kAnnouncedCountAddress, kReadOnly},   {kBufferHandlingModeAddress, kReadOnly},
    {kAnnounceMinimumAddress, kReadOnly},  {kDeliveredCountAddress, kReadOnly},
    {kInputCountAddress, kReadOnly},       {kOutputCountAddress, kReadOnly},
    {kStartedCountAddress, kReadOnly},     {kPayloadSizeAddress, kReadOnly},
    {kIsGrabbingAddress, kReadOnly},       {kAlignmentAddress, kReadOnly},
    {kAnnounceAnytimeAddress, kReadWrite}, {kAutoBufferPropertiesAddress, kReadWrite},
    {kMaxNumBufferAddress, kReadWrite},    {kMaxBufferSizeAddress, kReadWrite},
};

// Both operations have already run when this is called; the first one's failure wins, else the
// second's status is returned.
GC_ERROR FirstFailure(GC_ERROR first, GC_ERROR second) {
    return first != GC_ERR_SUCCESS ? first : second;
}

// Puts the calling thread's last error back when it leaves scope: a clean-up
// after a failure may record its own error, which must not hide the failure.
class LastErrorKept {
public:
    // The first call asks only for the size, which includes the terminator that the final resize
    // drops.
    LastErrorKept() {
        size_t size = 0;
        GetLastErrorImpl(&code_, nullptr, &size);
        text_.resize(size);
        GetLastErrorImpl(&code_, &text_[0], &size);
        text_.resize(size > 0 ? size - 1 : 0);
    }
    ~LastErrorKept() { SetLastError(code_, text_.c_str()); }
    LastErrorKept(const LastErrorKept&) = delete;
    LastErrorKept& operator=(const LastErrorKept&) = delete;

private:
    GC_ERROR code_ = GC_ERR_SUCCESS;
    std::string text_;
};

}  // namespace

CDefaultStream::CDefaultStream(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle)
    : CDefaultModule<IStream>(parentHandle), info(info) {}

CDefaultStream::~CDefaultStream() {
    // An event still registered is torn down: a waiter holding it must not reach
    // this stream once it is gone.
    DropEvent();
    // Each queue is unlinked and its signal removed before the buffers are freed, so no queue
    // still points at a freed buffer.
    for (BufferQueue* queue : {&fillingQueue, &inputQueue, &outputQueue, &announcedQueue, &freeQueue}) {
        queue->UnlinkAll();
        queue->ReplaceSignal(nullptr);
    }
    buffers.clear();
    info.reset();
}

GC_ERROR CDefaultStream::Open() {
    Lock lock(mutex);
    registerMap.DeclareString(kStreamIdAddress, kReadOnly, GetInfoString(info, STREAM_INFO_ID, false).c_str(),
                              kStreamIdSize, nullptr);
    registerMap.DeclareUInt32(kStreamTypeAddress, kReadOnly,
                              static_cast<uint32_t>(GetInfoInt32(info, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true)),
                              nullptr);
    // Initial values come from RegisterValue while isOpen is still false, so the payload size
    // starts at 0.
    for (const HookedRegister& reg : kHookedRegisters) {
        registerMap.DeclareUInt32(reg.address, reg.access, RegisterValue(reg.address), this);
    }
    // Port information comes first because DeclareDescription reads its ID.
    CreatePortInfo();
    DeclareDescription(kStreamXmlAddress);
    // The output queue's signal is what a new-buffer event waits on; RegisterEvent reads it.
    outputQueue.ReplaceSignal(WaitExEventCreate());
    isOpen = true;
    return GC_ERR_SUCCESS;
}

void CDefaultStream::Close() {
    Lock lock(mutex);
    // Capturing is undone and the event torn down before the queues are unlinked and the buffers
    // freed.
    UnprepareCapturing();
    DropEvent();
    for (BufferQueue* queue : {&freeQueue, &announcedQueue, &inputQueue, &outputQueue, &fillingQueue}) {
        queue->UnlinkAll();
    }
    buffers.clear();
    bufferIndexes.clear();
    info.reset();
    // The base Close then empties the register space and marks the port closed.
    if (handle != 0) {
        CHandleRegistry::Instance().Unregister(handle);
    }
    CDefaultModule<IStream>::Close();
}

void CDefaultStream::DropEvent() {
    if (newBufferEvent) {
        // Deinit ends a pending wait before the event is released.
        newBufferEvent->Deinit();
        newBufferEvent.reset();
    }
}

std::string CDefaultStream::GetID() {
    Lock lock(mutex);
    return GetInfoString(info, STREAM_INFO_ID, false);
}

GC_ERROR CDefaultStream::StartAcquisition(ACQ_START_FLAGS flags, uint64_t count) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    // The checks run in this order, so a running stream reports in use before the count or the
    // flags are looked at.
    if (acquiring) {
        return GC_ERR_RESOURCE_IN_USE;
    }
    if (count == 0) {
        return GC_ERR_INVALID_PARAMETER;
    }
    // Without announce-anytime a start needs buffers outside the free queue: 3 buffers all free
    // fail, and so does a stream with no buffers, where both counts are 0.
    if (!announceAnytimeEnable && freeQueue.count == buffers.size()) {
        return GC_ERR_INVALID_BUFFER;
    }
    if (flags != ACQ_START_FLAGS_DEFAULT) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    // Saved so that a failed start can restore them.
    const uint64_t previousToAcquire = numToAcquire;
    const uint64_t previousDelivered = deliveredCount;
    acquiring = true;
    // A count of GENTL_INFINITE means GetNextDeliveredBuffer never stops on its own.
    numToAcquire = count;
    deliveredCount = 0;
    const GC_ERROR prepared = PrepareCapturing();
    GC_ERROR status = prepared;
    if (prepared == GC_ERR_SUCCESS) {
        // The queues are brought up to date before capturing starts.
        LowLevelUpdateQueues();
        status = StartCapturing();
    }
    if (status != GC_ERR_SUCCESS) {
        // A failed start leaves the stream as it was: idle, with its counts.
        acquiring = false;
        numToAcquire = previousToAcquire;
        deliveredCount = previousDelivered;
        if (prepared == GC_ERR_SUCCESS) {
            // Undo the set-up: buffers handed to the engine stay queued with the
            // stream, and the next start prepares again. The start's error stays
            // the last error.
            const LastErrorKept kept;
            UnprepareCapturing();
        }
    }
    return status;
}

GC_ERROR CDefaultStream::StopAcquisition(ACQ_STOP_FLAGS flags) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    // A pending stop is still allowed after the acquiring flag has gone down.
    if (!acquiring && !StopPending()) {
        return GC_ERR_RESOURCE_IN_USE;
    }
    // The queues are updated before the flags are checked, so even an unsupported flag has this
    // effect.
    LowLevelUpdateQueues();
    if (flags != ACQ_STOP_FLAGS_DEFAULT && flags != ACQ_STOP_FLAGS_KILL) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    acquiring = false;
    const GC_ERROR stopped = StopCapturing();
    // Stop and unprepare both run; the stop's failure takes precedence.
    return FirstFailure(stopped, UnprepareCapturing());
}

GC_ERROR CDefaultStream::DeliverToEvent(const std::atomic<bool>& tearingDown, void* data, size_t* size) {
    // Gives up with GC_ERR_ABORT when teardown begins while waiting for the lock.
    if (!mutex.LockUnless(tearingDown)) {
        return GC_ERR_ABORT;
    }
    // The lock taken above is adopted so that it is released on every return.
    Lock lock(mutex, boost::adopt_lock);
    // Torn down by a thread that did not hold the lock: the waiter takes nothing.
    if (tearingDown) {
        return GC_ERR_ABORT;
    }
    // GetNextDeliveredBuffer takes the module lock again while this call holds it.
    return GetNextDeliveredBuffer(data, size);
}

GC_ERROR CDefaultStream::GetNextDeliveredBuffer(void* data, size_t* size) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (size == nullptr) {
        return GC_ERR_INVALID_PARAMETER;
    }
    // A buffer that reaches the output queue here and leaves it again in the
    // same call can be taken by no other thread, as this one holds the module
    // lock throughout: the signal changes at the end of the call at most, and
    // only when the queue went from empty to filled or back.
    BufferQueue::SignalHold hold(outputQueue);
    // Brings the queues up to date first; its failure is returned before anything is taken.
    GC_ERROR status = LowLevelUpdateQueues();
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    if (outputQueue.Empty()) {
        return EmptyOutputStatus();
    }
    // A size query takes nothing: the frame stays for the next call.
    if (data == nullptr) {
        *size = kDeliveredRecordSize;
        return GC_ERR_SUCCESS;
    }
    if (*size < kDeliveredRecordSize) {
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    // The head of the output queue is the buffer that gets delivered.
    CDefaultStreamBuffer& object = static_cast<CDefaultStreamBuffer&>(*outputQueue.head);
    EVENT_NEW_BUFFER_DATA record;
    record.BufferHandle = AsBufferHandle(object.GetHandle());
    record.pUserPointer = object.GetUserPointer();
    std::memcpy(data, &record, sizeof record);
    *size = kDeliveredRecordSize;
    ++deliveredCount;
    // Example: after a start with count 3, the third delivery stops and unprepares capturing. The
    // record is already copied, so a failed stop is returned together with a delivered buffer.
    if (deliveredCount == numToAcquire && numToAcquire != GENTL_INFINITE) {
        LowLevelUpdateQueues();
        const GC_ERROR stopped = StopCapturing();
        status = FirstFailure(stopped, UnprepareCapturing());
    }
    // The buffer leaves the output queue only now, after any stop, and waits in the announced
    // queue until it is queued again.
    BufferQueue::MoveToQueue(&announcedQueue, &object);
    return status;
}

GC_ERROR CDefaultStream::GetInfo(STREAM_INFO_CMD command, INFO_DATATYPE* type, void* value, size_t* size) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    switch (command) {
        case STREAM_INFO_ID:
        case STREAM_INFO_TLTYPE:
            if (!info) {
                return info::NotImplemented(type, size);
            }
            return info->GetInfo(command, type, value, size);
        case STREAM_INFO_NUM_DELIVERED:
            return info::UInt64(deliveredCount, "STREAM_INFO_NUM_DELIVERED", type, value, size);
        case STREAM_INFO_NUM_UNDERRUN:
            return info::UInt64(GetUnderrunCount(), "STREAM_INFO_NUM_UNDERRUN", type, value, size);
        case STREAM_INFO_NUM_ANNOUNCED:
            // Sums the four queues other than the free one, while the announced-count register
            // subtracts the free queue from all buffers.
            return info::SizeT(announcedQueue.count + inputQueue.count + outputQueue.count + fillingQueue.count,
                               "STREAM_INFO_NUM_ANNOUNCED", type, value, size);
        case STREAM_INFO_NUM_QUEUED:
            // Only the queued and await-delivery counts refresh the queues before answering.
            LowLevelUpdateQueues();
            return info::SizeT(inputQueue.count + fillingQueue.count, "STREAM_INFO_NUM_QUEUED", type, value, size);
        case STREAM_INFO_NUM_AWAIT_DELIVERY:
            LowLevelUpdateQueues();
            return info::SizeT(outputQueue.count, "STREAM_INFO_NUM_AWAIT_DELIVERY", type, value, size);
        case STREAM_INFO_NUM_STARTED:
            return info::UInt64(fillingQueue.count, "STREAM_INFO_NUM_STARTED", type, value, size);
        case STREAM_INFO_PAYLOAD_SIZE:
            return info::SizeT(GetPayloadSize(), "STREAM_INFO_PAYLOAD_SIZE", type, value, size);
        case STREAM_INFO_IS_GRABBING:
            return info::Bool8(acquiring, "STREAM_INFO_IS_GRABBING", type, value, size);
        case STREAM_INFO_DEFINES_PAYLOADSIZE:
            return info::Bool8(GetPayloadSize() != 0, "STREAM_INFO_DEFINES_PAYLOADSIZE", type, value, size);
        case STREAM_INFO_NUM_CHUNKS_MAX:
            // Fixed answers: no chunk maximum, and a minimum and an alignment of 1, matching the
            // registers.
            return info::SizeT(0, "STREAM_INFO_NUM_CHUNKS_MAX", type, value, size);
        case STREAM_INFO_BUF_ANNOUNCE_MIN:
            return info::SizeT(1, "STREAM_INFO_BUF_ANNOUNCE_MIN", type, value, size);
        case STREAM_INFO_BUF_ALIGNMENT:
            return info::SizeT(1, "STREAM_INFO_BUF_ALIGNMENT", type, value, size);
        default:
            return info::NotImplemented(type, size);
    }
}

GC_ERROR CDefaultStream::GetBufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, INFO_DATATYPE* type, void* value,
                                       size_t* size) {
    Lock lock(mutex);
    CDefaultStreamBuffer* object = nullptr;
    // A failed lookup ends the call before the command is looked at.
    const GC_ERROR status = ResolveOpenBuffer(buffer, object);
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    switch (command) {
        case BUFFER_INFO_IS_QUEUED:
            // Queued means in the input, filling or output queue; a buffer in the announced queue
            // is not queued.
            return info::Bool8(
                inputQueue.Contains(object) || fillingQueue.Contains(object) || outputQueue.Contains(object),
                "BUFFER_INFO_IS_QUEUED", type, value, size);
        case BUFFER_INFO_IS_ACQUIRING:
            return info::Bool8(fillingQueue.Contains(object), "BUFFER_INFO_IS_ACQUIRING", type, value, size);
        case BUFFER_INFO_TLTYPE:
            if (!info) {
                return info::NotImplemented(type, size);
            }
            // A buffer reports the stream's transport type.
            return info->GetInfo(STREAM_INFO_TLTYPE, type, value, size);
        default:
            return object->GetInfo(command, type, value, size);
    }
}

GC_ERROR CDefaultStream::GetBufferChunkData(BUFFER_HANDLE buffer, SINGLE_CHUNK_DATA* chunks, size_t* count) {
    Lock lock(mutex);
    CDefaultStreamBuffer* object = nullptr;
    const GC_ERROR status = ResolveOpenBuffer(buffer, object);
    return status != GC_ERR_SUCCESS ? status : object->GetChunkData(chunks, count);
}

GC_ERROR CDefaultStream::GetNumBufferParts(BUFFER_HANDLE buffer, uint32_t* count) {
    Lock lock(mutex);
    CDefaultStreamBuffer* object = nullptr;
    const GC_ERROR status = ResolveOpenBuffer(buffer, object);
    return status != GC_ERR_SUCCESS ? status : object->GetNumParts(count);
}

GC_ERROR CDefaultStream::GetBufferPartInfo(BUFFER_HANDLE buffer, uint32_t part, BUFFER_PART_INFO_CMD command,
                                           INFO_DATATYPE* type, void* value, size_t* size) {
    Lock lock(mutex);
    CDefaultStreamBuffer* object = nullptr;
    const GC_ERROR status = ResolveOpenBuffer(buffer, object);
    return status != GC_ERR_SUCCESS ? status : object->GetBufferPartInfo(part, command, type, value, size);
}

GC_ERROR CDefaultStream::RegisterEvent(EVENT_TYPE type, EVENT_HANDLE* event) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (type != EVENT_NEW_BUFFER) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    // A stream has at most one new-buffer event at a time.
    if (newBufferEvent) {
        return GC_ERR_RESOURCE_IN_USE;
    }
    boost::shared_ptr<CEventNewBuffer> created(new CEventNewBuffer);
    // The second signal is optional; with no wake object only the output queue's signal is
    // watched.
    WaitExEvent* watched[2] = {outputQueue.signal, GetWakeObject()};
    created->Init(this, watched, watched[1] != nullptr ? 2 : 1);
    // Init runs before registration. The registered handle is then written to the caller and set
    // on the event.
    const uint64_t eventHandle = CHandleRegistry::Instance().RegisterEvent(created);
    *event = reinterpret_cast<EVENT_HANDLE>(static_cast<uintptr_t>(eventHandle));
    created->SetHandle(eventHandle);
    newBufferEvent = created;
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::UnregisterEvent(EVENT_TYPE type) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (type != EVENT_NEW_BUFFER) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    // Unregistering when no event is registered is an invalid parameter.
    if (!newBufferEvent) {
        return GC_ERR_INVALID_PARAMETER;
    }
    DropEvent();
    return GC_ERR_SUCCESS;
}

uint32_t CDefaultStream::RegisterValue(uint64_t address) {
    switch (address) {
        case kAnnouncedCountAddress:
            // Example: 5 buffers of which 2 are free give 3.
            return static_cast<uint32_t>(buffers.size() - freeQueue.count);
        case kBufferHandlingModeAddress:
            return bufferHandlingMode;
        case kAnnounceMinimumAddress:
        case kAlignmentAddress:
            return 1;
        case kDeliveredCountAddress:
            // The 64-bit count is cut to its low 32 bits.
            return static_cast<uint32_t>(deliveredCount);
        case kInputCountAddress:
            // Buffers being filled count as input, as in STREAM_INFO_NUM_QUEUED.
            return static_cast<uint32_t>(inputQueue.count + fillingQueue.count);
        case kOutputCountAddress:
            return static_cast<uint32_t>(outputQueue.count);
        case kStartedCountAddress:
            // What STREAM_INFO_NUM_STARTED reports; reading changes nothing.
            return static_cast<uint32_t>(fillingQueue.count);
        case kPayloadSizeAddress:
            // Not yet open: the hook of the concrete stream may not be ready.
            return isOpen ? static_cast<uint32_t>(GetPayloadSize()) : 0;
        case kIsGrabbingAddress:
            return acquiring ? 1 : 0;
        case kAnnounceAnytimeAddress:
            return announceAnytimeEnable ? 1 : 0;
        case kAutoBufferPropertiesAddress:
            return autoBufferProperties ? 1 : 0;
        case kMaxNumBufferAddress:
            return maxNumBuffer;
        case kMaxBufferSizeAddress:
            return maxBufferSize;
        default:
            return 0;
    }
}

GC_ERROR CDefaultStream::OnRegisterRead(uint64_t address, void* data, size_t size) {
    // Covers the hooked registers from the announced count to the maximum buffer size;
    // RegisterValue gives 0 for an in-range address that names none of them.
    if (address < kAnnouncedCountAddress || address > kMaxBufferSizeAddress) {
        return GC_ERR_INVALID_ADDRESS;
    }
    CheckHookArgsMinimumSize(data, size);
    const uint32_t value = RegisterValue(address);
    std::memcpy(data, &value, sizeof value);
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::OnRegisterWrite(uint64_t address, void* data, size_t size) {
    // Only the last four hooked registers are writable.
    if (address < kAnnounceAnytimeAddress || address > kMaxBufferSizeAddress) {
        return GC_ERR_INVALID_ADDRESS;
    }
    // Writes use the exact-size check, reads the minimum-size one.
    CheckHookArgsExactSize(data, size);
    uint32_t value;
    std::memcpy(&value, data, sizeof value);
    switch (address) {
        case kAnnounceAnytimeAddress:
            // Any nonzero value enables the flag, which then reads back as 1.
            announceAnytimeEnable = value != 0;
            break;
        case kAutoBufferPropertiesAddress:
            autoBufferProperties = value != 0;
            break;
        case kMaxNumBufferAddress:
            maxNumBuffer = value;
            break;
        case kMaxBufferSizeAddress:
            maxBufferSize = value;
            break;
        // An in-range address that is not one of the four, such as 0x135, lands here.
        default:
            return GC_ERR_INVALID_ADDRESS;
    }
    return GC_ERR_SUCCESS;
}
