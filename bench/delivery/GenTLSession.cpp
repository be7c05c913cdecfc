/*
 * Drives a producer's exported GenTL functions for one session. Prepare runs the chain from TLOpen
 * to the registered new-buffer event, Start begins acquisition, NextBuffer takes buffers from that
 * event, and Close releases, in reverse order, whatever handles are set. Each step stops at the
 * first failure and leaves that step's name and status in `error`. A failed Prepare therefore
 * leaves handles partly opened, and Close or the destructor releases them.
 */
#include "delivery/GenTLSession.h"

namespace {

// Remote-port registers of Width and Height (32 bits each).
constexpr std::uint64_t kWidthAddress = 0x100008CC;
constexpr std::uint64_t kHeightAddress = 0x100008DC;

}  // namespace

namespace {

// Whether the step succeeded; its failure in `error` otherwise.
bool Step(std::string& error, const char* name, GC_ERROR status) {
    // On success `error` is left as it was; on failure it reads "<name> failed with <GC_ERROR as a
    // number>".
    if (status != GC_ERR_SUCCESS) {
        error = std::string(name) + " failed with " + std::to_string(status);
    }
    return status == GC_ERR_SUCCESS;
}

}  // namespace

bool GenTLSession::Open(std::uint32_t width, std::uint32_t height, std::size_t bufferCount, std::string& error) {
    // Start runs only if Prepare succeeded; the buffers here always come from the consumer's
    // memory.
    return Prepare(width, height, bufferCount, Memory::kConsumer, error) && Start(error);
}

bool GenTLSession::Start(std::string& error) {
    // GENTL_INFINITE asks for frames without a count limit.
    if (!Step(error, "DSStartAcquisition", api_.DSStartAcquisition(stream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE))) {
        return false;
    }
    // Set only after a successful start, so Close stops only an acquisition that really began.
    acquiring_ = true;
    return true;
}

bool GenTLSession::Prepare(std::uint32_t width, std::uint32_t height, std::size_t bufferCount, Memory memory,
                           std::string& error) {
    const auto step = [&error](const char* name, GC_ERROR status) { return Step(error, name, status); };
    char id[256] = {};
    size_t size = sizeof id;
    // Only interface 0 and device 0 are used. The list updates wait up to 1000 ms, and the chain
    // stops at the first failing call.
    if (!step("TLOpen", api_.TLOpen(&system_)) ||
        !step("TLUpdateInterfaceList", api_.TLUpdateInterfaceList(system_, nullptr, 1000)) ||
        !step("TLGetInterfaceID", api_.TLGetInterfaceID(system_, 0, id, &size)) ||
        !step("TLOpenInterface", api_.TLOpenInterface(system_, id, &iface_)) ||
        !step("IFUpdateDeviceList", api_.IFUpdateDeviceList(iface_, nullptr, 1000))) {
        return false;
    }
    // TLGetInterfaceID wrote the ID's length into `size`, so it is reset to the buffer's capacity
    // before the device ID is read.
    size = sizeof id;
    void* port = nullptr;
    if (!step("IFGetDeviceID", api_.IFGetDeviceID(iface_, 0, id, &size)) ||
        !step("IFOpenDevice", api_.IFOpenDevice(iface_, id, DEVICE_ACCESS_CONTROL, &device_)) ||
        !step("DevGetPort", api_.DevGetPort(device_, &port))) {
        return false;
    }
    // `length` is in/out for GCWritePort. The 32-bit width goes out in the host's byte order,
    // straight from the parameter.
    size_t length = sizeof width;
    if (!step("GCWritePort Width", api_.GCWritePort(port, kWidthAddress, &width, &length))) {
        return false;
    }
    length = sizeof height;
    if (!step("GCWritePort Height", api_.GCWritePort(port, kHeightAddress, &height, &length))) {
        return false;
    }
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size = sizeof payload_;
    // The payload size is read only after Width and Height are written, so it matches the new
    // image size.
    if (!step("DevOpenDataStream", api_.DevOpenDataStream(device_, "Stream0", &stream_)) ||
        !step("DSGetInfo STREAM_INFO_PAYLOAD_SIZE",
              api_.DSGetInfo(stream_, STREAM_INFO_PAYLOAD_SIZE, &type, &payload_, &size))) {
        return false;
    }
    for (std::size_t i = 0; i < bufferCount; ++i) {
        void* buffer = nullptr;
        if (memory == Memory::kProducer) {
            if (!step("DSAllocAndAnnounceBuffer", api_.DSAllocAndAnnounceBuffer(stream_, payload_, nullptr, &buffer))) {
                return false;
            }
        } else {
            // Each buffer's bytes live in memory_ until Close. Growing the outer vector moves the
            // inner vectors, which keep their data, so pointers already announced stay valid.
            memory_.emplace_back(payload_, 1);  // every page touched before the first frame
            if (!step("DSAnnounceBuffer",
                      api_.DSAnnounceBuffer(stream_, memory_.back().data(), payload_, nullptr, &buffer))) {
                return false;
            }
        }
        // The handle is recorded before queuing, so Close revokes it even if DSQueueBuffer fails.
        buffers_.push_back(buffer);
        if (!step("DSQueueBuffer", api_.DSQueueBuffer(stream_, buffer))) {
            return false;
        }
    }
    // event_ stays null unless this succeeds, and Close unregisters only a set event.
    return step("GCRegisterEvent", api_.GCRegisterEvent(stream_, EVENT_NEW_BUFFER, &event_));
}

void GenTLSession::Close() {
    if (acquiring_) {
        api_.DSStopAcquisition(stream_, ACQ_STOP_FLAGS_DEFAULT);
        acquiring_ = false;
    }
    if (stream_ != nullptr) {
        // Discarding every queued buffer first lets each one be revoked before the stream closes.
        api_.DSFlushQueue(stream_, ACQ_QUEUE_ALL_DISCARD);
        if (event_ != nullptr) {
            api_.GCUnregisterEvent(stream_, EVENT_NEW_BUFFER);
        }
        for (void* buffer : buffers_) {
            api_.DSRevokeBuffer(stream_, buffer, nullptr, nullptr);
        }
        api_.DSClose(stream_);
    }
    if (device_ != nullptr) {
        api_.DevClose(device_);
    }
    if (iface_ != nullptr) {
        api_.IFClose(iface_);
    }
    if (system_ != nullptr) {
        api_.TLClose(system_);
    }
    // Resetting every handle makes a second Close, such as the destructor's after an explicit one,
    // do nothing.
    system_ = iface_ = device_ = stream_ = event_ = nullptr;
    buffers_.clear();
    memory_.clear();
}

void* GenTLSession::NextBuffer(std::uint64_t timeoutMs, GC_ERROR* status) {
    for (;;) {
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        *status = api_.EventGetData(event_, &data, &size, timeoutMs);
        if (*status == GC_ERR_SUCCESS) {
            return data.BufferHandle;
        }
        // A timeout or any other failure returns null. Only GC_ERR_NO_DATA waits again, each time
        // with the full timeoutMs, so the total wait can exceed it.
        if (*status != GC_ERR_NO_DATA) {
            return nullptr;
        }
        ++emptyWakeUps_;
    }
}

template <class T>
T GenTLSession::BufferInfo(void* buffer, BUFFER_INFO_CMD command) {
    // The status of DSGetBufferInfo is not checked; the value starts at zero.
    T value{};
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    api_.DSGetBufferInfo(stream_, buffer, command, &type, &value, &size);
    return value;
}

std::uint64_t GenTLSession::Timestamp(void* buffer) {
    return BufferInfo<std::uint64_t>(buffer, BUFFER_INFO_TIMESTAMP);
}

std::size_t GenTLSession::SizeFilled(void* buffer) {
    return BufferInfo<std::size_t>(buffer, BUFFER_INFO_SIZE_FILLED);
}

std::uint64_t GenTLSession::FrameId(void* buffer) {
    return BufferInfo<std::uint64_t>(buffer, BUFFER_INFO_FRAMEID);
}

std::uint64_t GenTLSession::LostFrames() {
    // As in BufferInfo, the call's status is not checked and the value starts at zero.
    INFO_DATATYPE type = 0;
    std::uint64_t value = 0;
    size_t size = sizeof value;
    api_.DSGetInfo(stream_, STREAM_INFO_NUM_UNDERRUN, &type, &value, &size);
    return value;
}
