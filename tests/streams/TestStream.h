// A data stream whose capture hooks are scripted: the "engine" takes the input
// queue into the filling queue while prepared, and hands back as many filled
// buffers as FinishFrames announced while capturing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "framework/DefaultStream.h"
#include "framework/PortInfo.h"
#include "framework/WaitExEvent.h"

class TestStreamInfo : public IEnumerationInfo {
public:
    // Only the stream ID and the transport-layer type are answered, each as a fixed string; every
    // other command falls through to the default branch.
    GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override {
        switch (command) {
            case STREAM_INFO_ID:
                return WriteStringInfo(type, buffer, size, "Stream0", "STREAM_INFO_ID");
            case STREAM_INFO_TLTYPE:
                return WriteStringInfo(type, buffer, size, "Custom", "STREAM_INFO_TLTYPE");
            // An unknown command leaves the caller with an unknown type and a size of zero, so
            // nothing in its buffer should be read.
            default:
                *type = INFO_DATATYPE_UNKNOWN;
                *size = 0;
                return GC_ERR_NOT_IMPLEMENTED;
        }
    }
    GC_ERROR GetPrivateInfo(uint32_t, INFO_DATATYPE*, void*, size_t*) const override { return GC_ERR_NOT_IMPLEMENTED; }
    const char* GetID() const override { return "Stream0"; }
    // The info carries no state, so a fresh instance is an exact copy.
    boost::shared_ptr<IEnumerationInfo> Clone() const override { return boost::make_shared<TestStreamInfo>(); }
};

class TestStream : public CDefaultStream {
public:
    using CDefaultStream::kAnnounced;
    using CDefaultStream::kFilling;
    using CDefaultStream::kInput;
    using CDefaultStream::kOutput;
    // Zero picks the free queue in Queue and never reaches GetQueue; the other ids are the base
    // class's queue ids.
    static constexpr uint32_t kFree = 0;

    explicit TestStream(std::string portId = "TestStreamPort")
        : CDefaultStream(boost::make_shared<TestStreamInfo>(), 0x10),
          portId_(std::move(portId)),
          wake_(WaitExEventCreate()) {
        SetHandle(0x20);
    }
    ~TestStream() override {
        if (closeOnDestruction) {
            Close();
        }
        // The wake event is closed last, after the optional Close, whichever way the stream is
        // destroyed.
        WaitExEventClose(wake_);
    }

    // The capture engine finished `n` more buffers (any thread).
    void FinishFrames(uint64_t n) {
        Lock lock(mutex);
        // Frames add up: FinishFrames(4) while three buffers are filling lets the next update
        // deliver three and keeps ready_ at 1 for a buffer that arrives later.
        ready_ += n;
        // Setting the wake event is what lets a waiter blocked on GetWakeObject run
        // LowLevelUpdateQueues and spend ready_.
        WaitExEventSet(wake_);
    }
    // Buffer indexes in a queue, head first.
    std::vector<uint64_t> Indexes(uint32_t id) {
        Lock lock(mutex);
        std::vector<uint64_t> out;
        for (CQueueableStreamBuffer* item = Queue(id).head; item != nullptr; item = BufferQueue::Next(item)) {
            out.push_back(item->GetIndex());
        }
        return out;
    }
    void Place(uint64_t index, uint32_t id) {
        Lock lock(mutex);
        // at() throws for an index that was never announced, instead of moving a null buffer.
        BufferQueue::MoveToQueue(&Queue(id), buffers.at(index).get());
    }
    bool OutputSignalled() {
        Lock lock(mutex);
        return WaitExEventIsSet(outputQueue.signal);
    }
    void SetAcquiring(bool on) {
        Lock lock(mutex);
        acquiring = on;
    }
    CModuleMutex& ModuleMutex() { return mutex; }

    // Each hook name that Call sees is appended here, in call order, whether or not the hook
    // fails.
    std::vector<std::string> calls;
    // A hook named here returns the mapped error instead of success; the entry stays until the
    // test erases it.
    std::map<std::string, GC_ERROR> failures;
    uint64_t payload = 64;
    // While true, LowLevelUpdateQueues moves no buffer at all, so finished frames and queued
    // buffers stay where they are.
    bool freezeEngine = false;
    // Off: the stream is destroyed as it stands, without a Close.
    bool closeOnDestruction = true;

protected:
    void CreatePortInfo() override {
        portInfo.reset(new CDefaultPortInfo(0, portId_, "TLDataStream", "StreamPort", "Test", "Test", "1.0.0.0",
                                            "Custom", "Test"));
    }
    boost::shared_ptr<CDefaultStreamBuffer> CreateBuffer(uint64_t index) override {
        return boost::make_shared<CDefaultStreamBuffer>(index, GetHandle());
    }
    GC_ERROR PrepareCapturing() override {
        const GC_ERROR status = Call("prepare");
        // Once set, prepared_ survives a later failed prepare; only UnprepareCapturing clears it.
        prepared_ = prepared_ || status == GC_ERR_SUCCESS;
        return status;
    }
    GC_ERROR StartCapturing() override {
        const GC_ERROR status = Call("start");
        // A failed start hook leaves capturing_ false, so no buffer is completed even if frames
        // are announced.
        capturing_ = status == GC_ERR_SUCCESS;
        return status;
    }
    GC_ERROR StopCapturing() override {
        // Cleared before the hook runs, so delivery ends even when the stop hook is scripted to
        // fail.
        capturing_ = false;
        return Call("stop");
    }
    GC_ERROR UnprepareCapturing() override {
        if (prepared_) {
            // Buffers still filling go back to the input queue only if a prepare took effect;
            // prepared_ is cleared whatever the unprepare hook returns.
            FlushQueues(kFilling, kInput);
        }
        prepared_ = false;
        return Call("unprepare");
    }
    GC_ERROR FlushFillingQueue(uint32_t target) override {
        BufferQueue* to = GetQueue(target);
        // The whole filling queue moves to the target head first, keeping its order, before the
        // hook is recorded, so a failing flushFilling still leaves the filling queue empty.
        while (fillingQueue.head != nullptr) {
            BufferQueue::MoveToQueue(to, fillingQueue.head);
        }
        return Call("flushFilling");
    }
    GC_ERROR RegisterBuffer(CDefaultStreamBuffer&) override { return Call("register"); }
    GC_ERROR DeregisterBuffer(CDefaultStreamBuffer&) override { return Call("deregister"); }
    GC_ERROR LowLevelQueueBuffer(CDefaultStreamBuffer& buffer) override {
        // Queuing only parks the buffer in the input queue; the next update moves it to filling if
        // the stream is prepared.
        BufferQueue::MoveToQueue(&inputQueue, &buffer);
        return GC_ERR_SUCCESS;
    }
    WaitExEvent* GetWakeObject() override { return wake_; }
    GC_ERROR LowLevelUpdateQueues() override {
        if (freezeEngine) {
            return GC_ERR_SUCCESS;
        }
        // Completion runs before refilling, so a buffer taken from input in this update is
        // delivered no sooner than the next one: with ready_ 2, filling [0] and input [1], buffer
        // 0 goes out, 1 moves to filling and ready_ stays 1.
        while (capturing_ && ready_ > 0 && fillingQueue.head != nullptr) {
            CDefaultStreamBuffer& done = static_cast<CDefaultStreamBuffer&>(*fillingQueue.head);
            done.newData = true;
            BufferQueue::MoveToQueue(&outputQueue, &done);
            --ready_;
        }
        // Reset after completion: ready_ left over for want of a filling buffer does not keep the
        // event set, and only a later FinishFrames sets it again.
        WaitExEventReset(wake_);
        while (prepared_ && inputQueue.head != nullptr) {
            BufferQueue::MoveToQueue(&fillingQueue, inputQueue.head);
        }
        return GC_ERR_SUCCESS;
    }
    uint64_t GetPayloadSize() override { return payload; }

private:
    BufferQueue& Queue(uint32_t id) { return id == kFree ? freeQueue : *GetQueue(id); }
    // Every scripted hook goes through here, so the test sees the order of hooks and controls each
    // result by name.
    GC_ERROR Call(const std::string& hook) {
        calls.push_back(hook);
        const auto it = failures.find(hook);
        return it == failures.end() ? GC_ERR_SUCCESS : it->second;
    }

    const std::string portId_;
    WaitExEvent* wake_;
    // Frames the engine has finished but not yet handed out; each buffer moved to the output queue
    // spends one.
    uint64_t ready_ = 0;
    bool prepared_ = false;
    bool capturing_ = false;
};
