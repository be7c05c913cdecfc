// The ISP's image output as its applied registers describe it.
#include <cmath>

#include "simcam/Ap1302Model.h"

namespace simcam {
namespace {

// The MODE and SYNC_MODE fields are decoded only in Output.
constexpr std::uint16_t kTriggerCtrl = 0x1186;  // MODE bits 1-0, SYNC_MODE bits 3-2
constexpr std::uint16_t kPreviewWidth = 0x2000;
constexpr std::uint16_t kPreviewHeight = 0x2002;
constexpr std::uint16_t kPreviewOutFmt = 0x2012;
// Indexed in testColors order R, GR, GB, B; the addresses are not in that order.
constexpr std::uint16_t kTpColors[4] = {0x6042, 0x6044, 0x6048, 0x6046};  // R, GR, GB, B
constexpr std::uint16_t kTriggerFromLine = 3;
constexpr std::uint16_t kTriggerFromPeriodicSignal = 2;

// A window edge: a signed fraction of the sensor size with 14 fraction bits.
double Fraction(std::uint16_t raw) {
    // For example, 0x2000 gives 8192 / 16384 = 0.5, and 0xC000 is -16384, giving -1.0.
    return static_cast<std::int16_t>(raw) / 16384.0;
}

}  // namespace

// Reads through Peek16, so a stall change that is due shows as done without being stored.
IspOutput Ap1302Model::Output() const {
    using R = Ap1302Registers;
    IspOutput out;
    out.running = FirmwareRunning();
    out.stalled = (Peek16(R::kSysStart) & R::kSysStartStalled) != 0;
    out.width = Peek16(kPreviewWidth);
    out.height = Peek16(kPreviewHeight);
    out.format = Peek16(kPreviewOutFmt);
    out.sensorWidth = Peek16(R::kSensorWidthPhy);
    out.sensorHeight = Peek16(R::kSensorHeightPhy);

    const double x0 = Fraction(Peek16(R::kRoiX0));
    const double y0 = Fraction(Peek16(R::kRoiY0));
    const double x1 = Fraction(Peek16(R::kRoiX1));
    const double y1 = Fraction(Peek16(R::kRoiY1));
    const auto pixels = [](double fraction, std::uint32_t size) {
        // Non-positive fractions give 0; for example, 0.25 of a 2600-pixel width rounds to 650.
        return fraction <= 0 ? 0u : static_cast<std::uint32_t>(std::lround(fraction * size));
    };
    out.windowX = pixels(x0, out.sensorWidth);
    out.windowY = pixels(y0, out.sensorHeight);
    out.windowWidth = pixels(x1 - x0, out.sensorWidth);
    out.windowHeight = pixels(y1 - y0, out.sensorHeight);

    const std::uint16_t sensorSelect = Peek16(R::kSensorSelect);
    // A test pattern is reported only when SENSOR bits 1-0 are 0; power-on stores 1, so there is
    // none.
    if ((sensorSelect & 0x3) == 0) {
        out.testPattern = (sensorSelect >> 8) & 0xF;
    }
    for (int i = 0; i < 4; ++i) {
        out.testColors[i] = Peek16(kTpColors[i]);
    }
    // 8 fraction bits: 7680 / 256 = 30 frames per second.
    out.maxFramesPerSecond = Peek16(R::kPreviewMaxFps) / 256.0;

    const std::uint16_t trigger = Peek16(kTriggerCtrl);
    // A trigger is reported only when SYNC_MODE bits 3-2 are 0; otherwise out.trigger keeps its
    // default.
    const bool armed = ((trigger >> 2) & 0x3) == 0;
    if (armed && (trigger & 0x3) == kTriggerFromLine) {
        out.trigger = IspTrigger::kLine;
    } else if (armed && (trigger & 0x3) == kTriggerFromPeriodicSignal) {
        out.trigger = IspTrigger::kPeriodicSignal;
    }
    return out;
}

}  // namespace simcam
