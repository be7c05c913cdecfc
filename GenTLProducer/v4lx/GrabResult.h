// The record the capture engine files for each finished or cancelled buffer.
#pragma once

#include <cstdint>

struct GrabResult {
    // Status values of a result.
    static constexpr std::uint32_t kGood = 0;
    static constexpr std::uint32_t kDriverError = 1;  // the driver flagged the frame as erroneous
    static constexpr std::uint32_t kCancelled = 15;   // still queued when capturing finished
    // The driver wrote fewer bytes than the frame's image size (none included).
    static constexpr std::uint32_t kIncomplete = 18;
    static constexpr std::uint64_t kNoFrameId = ~std::uint64_t{0};

    std::uint64_t frameId = kNoFrameId;  // counted from the grab thread's first frame (1)
    std::uint64_t timestamp = 0;         // nanoseconds, 0 when cancelled
    std::uint32_t pixelFormat = 0;       // PFNC code
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t offsetX = 0;
    std::uint32_t offsetY = 0;
    std::uint64_t size = 0;  // the consumer buffer's announced size
    std::uint64_t bufferId = 0;
    void* data = nullptr;
    void* context = nullptr;
    std::uint32_t status = kGood;
    std::uint64_t filled = 0;  // bytes of this frame copied into the buffer, 0 when cancelled
};
