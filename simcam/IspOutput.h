// What the ISP sends down the CSI-2 link, as its registers say: whether it runs
// and streams, the output size and format, the sensor window the output shows,
// the source of the image (sensor or test-pattern generator), the frame-rate
// limit and whether frames wait for a trigger. The capture side renders its
// frames from this.
#pragma once

#include <cstdint>

namespace simcam {

enum class IspTrigger {
    kFreeRunning,     // a frame every frame period
    kLine,            // a frame per pulse on the trigger line
    kPeriodicSignal,  // a frame per pulse of the module's periodic signal
};

struct IspOutput {
    bool running = false;  // firmware started
    bool stalled = true;   // no image output
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t format = 0;  // output format code
    // The sensor area the output shows, in sensor pixels; scaled onto width x height.
    std::uint32_t windowX = 0;
    std::uint32_t windowY = 0;
    std::uint32_t windowWidth = 0;
    std::uint32_t windowHeight = 0;
    std::uint32_t sensorWidth = 0;
    std::uint32_t sensorHeight = 0;
    std::uint16_t testPattern = 0;     // generator mode while it feeds the output, else 0 (sensor image)
    std::uint16_t testColors[4] = {};  // R, GR, GB, B of the solid-colour pattern
    double maxFramesPerSecond = 0;     // 0: no limit set
    IspTrigger trigger = IspTrigger::kFreeRunning;
};

// The ISP's output format codes: raw 8, 10 and 12 bit and YUV 4:2:2 (UYVY).
struct IspFormats {
    static constexpr std::uint16_t kRaw8 = 0x8A;
    static constexpr std::uint16_t kRaw10 = 0x9A;
    static constexpr std::uint16_t kRaw12 = 0xAA;
    static constexpr std::uint16_t kUyvy = 0x50;
};

}  // namespace simcam
