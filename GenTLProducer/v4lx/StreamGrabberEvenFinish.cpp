// The even-frame beginning of a capture's finish: the grab thread counts the
// frames it dequeues, and a finish that must end on an even count asks the
// single-frame trigger for one more frame when the count is odd.
#include <chrono>
#include <thread>

#include "v4lx/CaptureTrace.h"
#include "v4lx/StreamGrabber.h"

namespace V4lX {

namespace {

constexpr const char* kName = "EnsureToReceiveEvenNumberOfFrames";
constexpr auto kPollStep = std::chrono::milliseconds(10);
constexpr auto kMaxWait = std::chrono::milliseconds(100);

}  // namespace

bool StreamGrabber::BeginEvenFrameFinish() {
    CAPTURE_TRACE(5, "%s: 1. m_totalGrabbedFrames=%lu", kName, static_cast<unsigned long>(m_totalGrabbedFrames.load()));
    std::this_thread::sleep_for(m_stopDelay);
    CAPTURE_TRACE(5, "%s: 2. m_totalGrabbedFrames=%lu", kName, static_cast<unsigned long>(m_totalGrabbedFrames.load()));
    if (!m_armed.exchange(false)) {
        return false;
    }
    const auto odd = [this] { return m_totalGrabbedFrames.load() % 2 != 0; };
    if (odd()) {
        if (m_singleFrameTrigger) {
            m_singleFrameTrigger();
        } else {
            CAPTURE_TRACE(2, "Cannot generate single frame");
        }
        CAPTURE_TRACE(5, "%s: 3. m_totalGrabbedFrames=%lu", kName,
                      static_cast<unsigned long>(m_totalGrabbedFrames.load()));
    }
    const auto start = std::chrono::steady_clock::now();
    int slept = 0;
    while (odd() && std::chrono::steady_clock::now() - start < kMaxWait) {
        std::this_thread::sleep_for(kPollStep);
        slept = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
    if (odd()) {
        CAPTURE_TRACE(3, "Could not ensure to grab even count of frames in %i ms!", slept);
    } else if (slept > 0) {
        CAPTURE_TRACE(5, "%s: Needed %i ms to grab even count of frames.", kName, slept);
    }
    return true;
}

}  // namespace V4lX
