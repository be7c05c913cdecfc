// The camera data stream on a simulated capture node: the real capture engine,
// frames on request, and helpers that read buffer information and wait for
// delivered buffers through the stream's new-buffer event.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "camera/StaticStreamInfo.h"
#include "camera/Stream.h"
#include "camera/StreamBuffer.h"
#include "capi/HandleRegistry.h"
#include "capi/LastError.h"
#include "framework/IEvent.h"
#include "gentl/GenTLPrivate.h"
#include "simcam/Simcam.h"
#include "simcam/Streaming.h"

namespace streamtest {

constexpr const char* kNodePath = "/dev/video5";
constexpr uint32_t kUyvy = 0x0210001F;  // 2 bytes per pixel
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 16;
constexpr uint64_t kPayload = uint64_t{kWidth} * kHeight * 2;
constexpr uint64_t kStreamHandle = 0x5000;

// Gives the tests a look at the stream's buffers and queues.
class InspectableStream : public Stream {
public:
    using Stream::Stream;
    uint64_t GrabBufferId(BUFFER_HANDLE buffer) {
        Lock lock(mutex);
        CDefaultStreamBuffer* object = ResolveBuffer(buffer);
        return object == nullptr ? 0 : static_cast<StreamBuffer*>(object)->m_grabBufferId;
    }
    uint64_t FillingCount() {
        Lock lock(mutex);
        return fillingQueue.count;
    }
    uint64_t InputCount() {
        Lock lock(mutex);
        return inputQueue.count;
    }
    // Whether a waiter on the new-buffer event would wake for the engine.
    bool WakeSet() { return WaitExEventIsSet(GetWakeObject()); }
    const WaitExEvent& WakeSignal() { return *GetWakeObject(); }
};

// The remote port is only required to be present.
inline CameraDevicePort* PortStandIn() {
    static int standIn;
    return reinterpret_cast<CameraDevicePort*>(&standIn);
}

// Frames at `framesPerSecond` (0: only when a test emits them), shaped by the
// capture format alone: no camera module drives the ISP.
inline simcam::StreamConfig CaptureOnly(double framesPerSecond) {
    simcam::StreamConfig config;
    config.followIsp = false;
    config.framesPerSecond = framesPerSecond;
    return config;
}

// Frames only when a test emits them.
inline simcam::StreamConfig ManualFrames() {
    return CaptureOnly(0);
}

class StreamFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLastError();
        node = simcam::AddCamera("Brixmo", kNodePath);
        source = &simcam::StreamingOf(*node);
        source->SetConfig(ManualFrames());
        grabber.SetDevicePath(kNodePath);
        Configure(kWidth, kHeight);
    }

    void TearDown() override {
        if (stream) {
            stream->Close();
            stream.reset();
        }
        grabber.Close();
        simcam::RemoveAllNodes();
    }

    void Configure(uint32_t width, uint32_t height) {
        grabber.SetWidth(width);
        grabber.SetHeight(height);
        grabber.SetPixelFormat(kUyvy);
        grabber.SetPayloadSize(std::size_t{width} * height * 2);
    }

    boost::shared_ptr<InspectableStream> MakeStream(V4lX::StreamGrabber* engine, CameraDevicePort* port) {
        auto created = boost::make_shared<InspectableStream>(
            boost::make_shared<CDefaultStaticStreamInfo>("Stream0", "Custom", 5), 0x10, engine, port);
        created->SetHandle(kStreamHandle);
        return created;
    }

    // Opens the stream and registers its new-buffer event.
    void OpenStream() {
        stream = MakeStream(&grabber, PortStandIn());
        ASSERT_EQ(stream->Open(), GC_ERR_SUCCESS);
        EVENT_HANDLE handle = nullptr;
        ASSERT_EQ(stream->RegisterEvent(EVENT_NEW_BUFFER, &handle), GC_ERR_SUCCESS);
        event = CHandleRegistry::Instance().GetEvent(reinterpret_cast<uintptr_t>(handle));
        ASSERT_TRUE(event);
    }

    std::vector<BUFFER_HANDLE> Announce(int count, uint64_t size = kPayload) {
        std::vector<BUFFER_HANDLE> handles;
        for (int i = 0; i < count; ++i) {
            BUFFER_HANDLE handle = nullptr;
            EXPECT_EQ(stream->AllocAndAnnounceBuffer(size, nullptr, &handle), GC_ERR_SUCCESS);
            handles.push_back(handle);
        }
        return handles;
    }

    void QueueAll(const std::vector<BUFFER_HANDLE>& handles) {
        for (BUFFER_HANDLE handle : handles) {
            ASSERT_EQ(stream->QueueBuffer(handle), GC_ERR_SUCCESS);
        }
    }

    // The next delivered buffer, or null when none arrives within the wait.
    BUFFER_HANDLE Next(uint64_t timeoutMs = 10000) {
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        const GC_ERROR status = event->GetData(&data, &size, timeoutMs);
        return status == GC_ERR_SUCCESS ? data.BufferHandle : nullptr;
    }

    // A buffer information value, zero-extended into 64 bits.
    uint64_t Info(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
        uint64_t value = 0;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size_t size = sizeof value;
        EXPECT_EQ(stream->GetBufferInfo(buffer, command, &type, &value, &size), GC_ERR_SUCCESS) << command;
        return value;
    }

    std::string LastErrorText(GC_ERROR* code) {
        char text[512] = {};
        size_t size = sizeof text;
        GetLastErrorImpl(code, text, &size);
        return text;
    }

    std::shared_ptr<simcam::Node> node;
    simcam::StreamingNode* source = nullptr;
    std::recursive_mutex deviceMutex;
    V4lX::StreamGrabber grabber{&deviceMutex};
    boost::shared_ptr<InspectableStream> stream;
    boost::shared_ptr<IEvent> event;
};

}  // namespace streamtest
