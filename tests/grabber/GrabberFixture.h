// A capture engine on a simulated capture node, with helpers to run a capture and
// to step frames through it one at a time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "simcam/Simcam.h"
#include "simcam/Streaming.h"
#include "support/BlockedThread.h"
#include "v4lx/StreamGrabber.h"

namespace grabbertest {

constexpr const char* kNodePath = "/dev/video7";
constexpr std::uint32_t kUyvy = 0x0210001F;  // YUV422_8_UYVY, 2 bytes per pixel

// Waits until `done` holds, for at most ten seconds (sanitizer builds on a busy
// machine are slow; a passing test never waits long).
inline bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

class CountingListener : public V4lX::StreamGrabber::IBufferAvailable {
public:
    void OnBufferAvailable() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_calls;
        m_lastCaller = CurrentThreadId();
    }
    int Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // The kernel thread id of the thread that called last (the grab thread).
    pid_t LastCaller() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastCaller;
    }

private:
    std::mutex m_mutex;
    int m_calls = 0;
    pid_t m_lastCaller = 0;
};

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

// The engine with its even-frame finish reachable (nothing in the producer turns it on).
class TestGrabber : public V4lX::StreamGrabber {
public:
    using V4lX::StreamGrabber::StreamGrabber;
    void EnsureEvenFrames(std::function<void()> trigger) {
        m_ensureEvenFrames = true;
        m_stopDelay = std::chrono::milliseconds(0);
        m_singleFrameTrigger = std::move(trigger);
    }
};

class GrabberFixture : public ::testing::Test {
protected:
    void SetUp() override {
        node = simcam::AddCamera("Brixmo", kNodePath);
        stream = &simcam::StreamingOf(*node);
        stream->SetConfig(ManualFrames());
        grabber.SetDevicePath(kNodePath);
        grabber.SetBufferAvailableListener(&listener);
    }

    void TearDown() override {
        grabber.Close();
        simcam::RemoveAllNodes();
    }

    void Configure(std::uint32_t width, std::uint32_t height, std::uint32_t pfnc = kUyvy) {
        grabber.SetWidth(width);
        grabber.SetHeight(height);
        grabber.SetPixelFormat(pfnc);
        grabber.SetPayloadSize(std::size_t{width} * height * 2);
    }

    // Announces `count` consumer buffers of `size` bytes (filled with 0xEE).
    std::vector<std::uint64_t> Announce(int count, std::size_t size) {
        std::vector<std::uint64_t> ids;
        for (int i = 0; i < count; ++i) {
            memory.emplace_back(size, 0xEE);
            std::uint64_t id = 0;
            EXPECT_EQ(grabber.AnnounceBuffer(memory.back().data(), size, &id), 0u);
            ids.push_back(id);
        }
        return ids;
    }

    // Opens, prepares and starts a capture of `width` x `height` UYVY.
    void StartCapture(std::uint32_t width = 64, std::uint32_t height = 16) {
        Configure(width, height);
        ASSERT_EQ(grabber.Open(), 0u);
        ASSERT_EQ(grabber.PrepareCapture(), 0u);
        ASSERT_EQ(grabber.startCapturing(), 0u);
    }

    // Produces one frame on the node and waits until the grab thread has handled
    // it and given the driver buffer back.
    void Step(const simcam::FrameSpec& frame) {
        const std::uint64_t before = stream->GetStats().dequeued;
        ASSERT_TRUE(stream->EmitFrame(frame));
        ASSERT_TRUE(WaitUntil([&] {
            simcam::StreamStats s = stream->GetStats();
            return s.dequeued == before + 1 && s.queued == s.buffers;
        }));
    }

    std::vector<GrabResult> Results() {
        std::vector<GrabResult> results;
        GrabResult r;
        while (grabber.RetrieveResult(&r, nullptr) == 0) {
            results.push_back(r);
        }
        return results;
    }

    std::shared_ptr<simcam::Node> node;
    simcam::StreamingNode* stream = nullptr;
    std::recursive_mutex deviceMutex;
    CountingListener listener;
    std::vector<std::vector<std::uint8_t>> memory;  // consumer buffers, declared before the grabber
    TestGrabber grabber{&deviceMutex};
};

}  // namespace grabbertest
