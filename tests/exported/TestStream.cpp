// The data stream of the test producer: the framework's generic stream with a
// "camera" that fills every queued buffer at once while acquiring.
#include "exported/TestStream.h"

#include <boost/make_shared.hpp>

#include "exported/TestProducerControls.h"
#include "framework/DefaultStream.h"
#include "framework/PortInfo.h"
#include "framework/WaitExEvent.h"

namespace {

using namespace testproducer;

// Enumeration record of the one stream. Only the ID and TL-type queries are answered; every other
// command, and every private command, returns GC_ERR_NOT_IMPLEMENTED with an unknown type and size
// 0.
class TestStreamInfo : public IEnumerationInfo {
public:
    GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override {
        switch (command) {
            case STREAM_INFO_ID:
                return WriteStringInfo(type, buffer, size, kStreamId, "STREAM_INFO_ID");
            case STREAM_INFO_TLTYPE:
                return WriteStringInfo(type, buffer, size, "Custom", "STREAM_INFO_TLTYPE");
            default:
                *type = INFO_DATATYPE_UNKNOWN;
                *size = 0;
                return GC_ERR_NOT_IMPLEMENTED;
        }
    }
    GC_ERROR GetPrivateInfo(uint32_t, INFO_DATATYPE* type, void*, size_t* size) const override {
        *type = INFO_DATATYPE_UNKNOWN;
        *size = 0;
        return GC_ERR_NOT_IMPLEMENTED;
    }
    const char* GetID() const override { return kStreamId; }
    // The record holds no state, so a fresh instance is a full copy.
    boost::shared_ptr<IEnumerationInfo> Clone() const override { return boost::make_shared<TestStreamInfo>(); }
};

// Like the camera's buffers, the test buffers carry no chunks.
class TestBuffer : public CDefaultStreamBuffer {
public:
    using CDefaultStreamBuffer::CDefaultStreamBuffer;
    // The output array is never touched; a zero count tells the caller there is nothing in it.
    GC_ERROR GetChunkData(SINGLE_CHUNK_DATA*, size_t* count) override {
        *count = 0;
        return GC_ERR_SUCCESS;
    }
};

class TestStream : public CDefaultStream {
public:
    TestStream(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle)
        : CDefaultStream(info, parentHandle), wake_(WaitExEventCreate()) {}
    ~TestStream() override {
        Close();
        WaitExEventClose(wake_);
    }
    void CreatePortInfo() override {
        portInfo.reset(new CDefaultPortInfo(0, "Halvik XOLM GenTL Stream Port", "TLDataStream", "StreamPort", "Test",
                                            "Test", "1.0.0.0", "Custom", "Test stream"));
    }

protected:
    boost::shared_ptr<CDefaultStreamBuffer> CreateBuffer(uint64_t index) override {
        return boost::make_shared<TestBuffer>(index, GetHandle());
    }
    GC_ERROR PrepareCapturing() override { return GC_ERR_SUCCESS; }
    GC_ERROR StartCapturing() override {
        capturing_ = true;
        // Setting the wake object at start lets a waiter run the next queue update, which delivers
        // buffers queued before acquisition began.
        WaitExEventSet(wake_);
        return GC_ERR_SUCCESS;
    }
    GC_ERROR StopCapturing() override {
        // Stopping only clears the flag. Buffers still in the input queue stay there, and later
        // updates move nothing.
        capturing_ = false;
        return GC_ERR_SUCCESS;
    }
    GC_ERROR UnprepareCapturing() override {
        // Buffers left in the filling queue go back to the input queue when capture is unprepared.
        FlushQueues(kFilling, kInput);
        return GC_ERR_SUCCESS;
    }
    GC_ERROR FlushFillingQueue(uint32_t target) override {
        BufferQueue* to = GetQueue(target);
        // MoveToQueue takes the head out of the filling queue, so the loop ends once every buffer
        // has moved to the target queue.
        while (fillingQueue.head != nullptr) {
            BufferQueue::MoveToQueue(to, fillingQueue.head);
        }
        return GC_ERR_SUCCESS;
    }
    // With no hardware behind the buffers, there is nothing to register or deregister.
    GC_ERROR RegisterBuffer(CDefaultStreamBuffer&) override { return GC_ERR_SUCCESS; }
    GC_ERROR DeregisterBuffer(CDefaultStreamBuffer&) override { return GC_ERR_SUCCESS; }
    GC_ERROR LowLevelQueueBuffer(CDefaultStreamBuffer& buffer) override {
        BufferQueue::MoveToQueue(&inputQueue, &buffer);
        if (capturing_) {
            WaitExEventSet(wake_);  // a waiter wakes only when there is a frame to deliver
        }
        return GC_ERR_SUCCESS;
    }
    WaitExEvent* GetWakeObject() override { return wake_; }
    GC_ERROR LowLevelUpdateQueues() override {
        // The reset comes before the drain, so a buffer queued after it sets the object again.
        // While capturing, every input buffer is marked as holding new data and moved to the
        // output queue. For example, two queued buffers both reach output in one update.
        WaitExEventReset(wake_);
        while (capturing_ && inputQueue.head != nullptr) {
            CDefaultStreamBuffer& done = static_cast<CDefaultStreamBuffer&>(*inputQueue.head);
            done.newData = true;
            BufferQueue::MoveToQueue(&outputQueue, &done);
        }
        return GC_ERR_SUCCESS;
    }
    // The payload size is fixed at 64 bytes, matching the buffer size the fixture announces.
    uint64_t GetPayloadSize() override { return 64; }

private:
    WaitExEvent* wake_;
    bool capturing_ = false;
};

}  // namespace

boost::shared_ptr<IEnumerationInfo> CreateTestStreamInfo() {
    return boost::make_shared<TestStreamInfo>();
}

// The stream comes back closed; the device's CreateStream opens and registers it.
boost::shared_ptr<IStream> CreateTestStream(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle) {
    return boost::make_shared<TestStream>(info, parentHandle);
}
