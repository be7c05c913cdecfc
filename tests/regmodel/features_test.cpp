// Feature writes: what reaches the camera module and the stream grabber, in
// which order and with which conversions; what the nodes refuse; the rules
// that follow from geometry, scaling, colour space and triggers.
#include <gtest/gtest.h>

#include "ModelFixture.h"

namespace {

// Builds the expected ConfigureTrigger call string. Its first and last arguments stay fixed at 3
// and 0 in every case here.
std::string Trigger(int enabled, int source, int activation) {
    // Camera module values: source 0 is the I/O line, 2 the periodic signal.
    return "camera.ConfigureTrigger(3," + std::to_string(enabled) + "," + std::to_string(source) + "," +
           std::to_string(activation) + ",0)";
}

// Each case opens a fresh fixture, writes one register and compares the exact calls that follow.
// Knock-on steps such as OffsetX and PayloadSize therefore show in the order the model makes them.
TEST(FeatureWrites, ReachTheCameraInOrderWithTheirConversions) {
    struct Case {
        const char* what;
        std::uint32_t address;
        // The value is written as raw 32 bits, so negative values such as brightness -100 and
        // delay -3000 go through static_cast.
        std::uint32_t value;
        // The list stays empty where the write is only stored, as for HvkContrastMode, the
        // register without feature and TLParamsLocked.
        CallLog expected;
    };
    // Conversions traced: Gain 12800 / 256 = 50 and 6528 / 256 = 25.5, and frame rate 1289 / 10 =
    // 128.9. Sharpness, brightness and contrast divide by 100, the balance ratios by 4096 (32767
    // gives 7.999755859375) and the periodic delay by 1000. Width 1000 gives a payload of 1000 *
    // 1944 * 2 = 3888000, and Height 1000 gives 2592 * 1000 * 2 = 5184000.
    const Case cases[] = {
        {"Width",
         reg::kWidth,
         1000,
         {"grabber.SetWidth(1000)", "camera.SetWidth(1000)", "camera.SetOffsetX(0)", "grabber.SetOffsetX(0)",
          "grabber.SetPayloadSize(3888000)"}},
        {"Height",
         reg::kHeight,
         1000,
         {"grabber.SetHeight(1000)", "camera.SetHeight(1000)", "camera.SetOffsetY(0)", "grabber.SetOffsetY(0)",
          "grabber.SetPayloadSize(5184000)"}},
        {"PixelFormat",
         reg::kPixelFormat,
         reg::kUyvy,
         {"grabber.SetPixelFormat(0x0210001F)", "camera.SetPixelFormat(0x0210001F)",
          "grabber.SetPayloadSize(10077696)"}},
        {"TestPattern", reg::kTestPattern, 3, {"camera.SetTestPattern(3)"}},
        {"HvkScalingEnable", reg::kScalingEnable, 1, {"camera.SetScalingEnable(1)"}},
        {"ExposureAuto Off", reg::kExposureAuto, 0, {"camera.SetExposureAuto(0)"}},
        {"ExposureTime minimum", reg::kExposureTime, 43, {"camera.SetExposureTime_us(43)"}},
        {"Gain maximum", reg::kGain, 12800, {"camera.SetGainFactor(50)"}},
        {"Gain", reg::kGain, 6528, {"camera.SetGainFactor(25.5)"}},
        {"GainAuto Off", reg::kGainAuto, 0, {"camera.SetGainAuto(0)"}},
        {"AcquisitionFrameRate", reg::kFrameRate, 1289, {"camera.SetAcquisitionFrameRate(128.9)"}},
        {"AcquisitionFrameRate maximum", reg::kFrameRate, 2559, {"camera.SetAcquisitionFrameRate(255.9)"}},
        {"AcquisitionFrameRate minimum", reg::kFrameRate, 20, {"camera.SetAcquisitionFrameRate(2)"}},
        {"AcquisitionFrameRateEnable", reg::kFrameRateEnable, 5, {"camera.SetAcquisitionFrameRateEnable(1)"}},
        {"HvkSharpnessEnhancement", reg::kSharpness, 50, {"camera.SetSharpness(0.5)"}},
        {"HvkBrightness", reg::kBrightness, static_cast<std::uint32_t>(-100), {"camera.SetBrightness(-1)"}},
        {"HvkContrast", reg::kContrast, 25, {"camera.SetContrast(0.25)"}},
        {"HvkContrastMode", reg::kContrastMode, 1, {}},
        {"HvkColorSpace Off", reg::kColorSpace, 0, {"camera.SetColorSpace(0)"}},
        {"BalanceWhiteAuto Off", reg::kBalanceWhiteAuto, 0, {"camera.SetBalanceWhiteAuto(0)"}},
        {"BalanceRatio Red", reg::kRatioRed, 32767, {"camera.SetBalanceRatioRed(7.999755859375)"}},
        {"BalanceRatio Green", reg::kRatioGreen, 6144, {"camera.SetBalanceRatioGreen(1.5)"}},
        {"BalanceRatio Blue", reg::kRatioBlue, 8192, {"camera.SetBalanceRatioBlue(2)"}},
        {"AutoFunctionProfile", reg::kAutoFunctionProfile, 3, {"camera.SetAntiFlicker(3)"}},
        {"TriggerMode FrameStart On", reg::TriggerMode(reg::kFrameStart), 1, {Trigger(1, 0, 3)}},
        {"TriggerMode FrameEnd Off", reg::TriggerMode(5), 0, {Trigger(0, 0, 3)}},
        {"TriggerSource FrameStart PeriodicSignal1", reg::TriggerSource(reg::kFrameStart), 2, {Trigger(0, 2, 3)}},
        {"TriggerSource FrameBurstStart", reg::TriggerSource(1), 2, {Trigger(0, 0, 3)}},
        {"TriggerActivation FrameStart LevelLow", reg::TriggerActivation(reg::kFrameStart), 4, {Trigger(0, 0, 4)}},
        {"ExposureMode Timed", reg::kExposureMode, 0, {Trigger(0, 0, 3)}},
        {"HvkPeriodicSignalDelay maximum",
         reg::kPeriodicDelay,
         1000000000,
         {"camera.ConfigurePeriodicSignal(0,0,0,1000000)"}},
        {"HvkPeriodicSignalDelay negative",
         reg::kPeriodicDelay,
         static_cast<std::uint32_t>(-3000),
         {"camera.ConfigurePeriodicSignal(0,0,0,-3)"}},
        {"HvkPeriodicSignalActivation FallingEdge",
         reg::kPeriodicActivation,
         1,
         {"camera.ConfigurePeriodicSignal(0,0,1,0)"}},
        {"HvkPeriodicSignalSource Line1", reg::kPeriodicSource, 0, {"camera.ConfigurePeriodicSignal(0,0,0,0)"}},
        {"register without feature", reg::kNumericWithoutFeature, 2000, {}},
        {"TLParamsLocked", reg::kTlParamsLocked, 1, {}},
        {"DeviceReset", reg::kDeviceReset, 0, {"camera.DeviceReset()"}},
    };
    // The trigger cases show that writes for other selectors, and ExposureMode, still resend
    // FrameStart's configuration. Only FrameStart's own registers change its arguments. Register
    // source 1 (Line1) maps to camera source 0, and register source 2 maps to 2.
    for (const Case& c : cases) {
        ModelFixture f;
        EXPECT_EQ(f.Write32(c.address, c.value), 0) << c.what;
        EXPECT_EQ(f.Take(), c.expected) << c.what;
        // DeviceReset reads 0 as commands do. These three registers are left out of the read-back
        // check.
        if (c.address != reg::kDeviceReset && c.address != reg::kFrameRateEnable && c.address != reg::kScalingEnable) {
            EXPECT_EQ(f.Read32(c.address), c.value) << c.what << " reads back";
        }
    }
}

// For each case, 132 bytes are compared from the word-aligned address before and after the refused
// write, and no call may be made. For enumerations this covers the 128-byte entry table plus the
// value. In these cases 0x8002 marks a value out of range or not offered, and 0x8004 a locked or
// read-only register.
TEST(FeatureWrites, RefusedWritesChangeNothing) {
    struct Case {
        const char* what;
        std::uint32_t address;
        std::uint32_t value;
        std::uint16_t status;
    };
    // OffsetX 8 is over its maximum because Width is 2592 at open, which leaves a maximum of 0.
    // Width 88 is under the minimum 96, and Height 1952 is over the 1944 sensor height.
    const Case cases[] = {
        {"Gain above the maximum", reg::kGain, 12801, 0x8002},
        {"ExposureTime below the minimum", reg::kExposureTime, 42, 0x8002},
        {"Gamma while sRGB", reg::kGamma, 150, 0x8004},
        {"HvkContrastMode 0", reg::kContrastMode, 0, 0x8002},
        {"OffsetX off the increment", reg::kOffsetX, 12, 0x8002},
        {"OffsetX above its maximum", reg::kOffsetX, 8, 0x8002},
        {"Width off the increment", reg::kWidth, 1001, 0x8002},
        {"Width below the minimum", reg::kWidth, 88, 0x8002},
        {"Height above the sensor", reg::kHeight, 1952, 0x8002},
        {"PixelFormat Mono8", reg::kPixelFormat, reg::kMono8, 0x8002},
        {"PixelFormat unknown code", reg::kPixelFormat, 0x12345678, 0x8002},
        {"TestPattern 7", reg::kTestPattern, 7, 0x8002},
        {"TestPattern 11", reg::kTestPattern, 11, 0x8002},
        {"TriggerMode On for FrameEnd", reg::TriggerMode(5), 1, 0x8002},
        {"TriggerSource Software", reg::TriggerSource(reg::kFrameStart), 0, 0x8002},
        {"TriggerSource PeriodicSignal1 for FrameActive", reg::TriggerSource(3), 2, 0x8002},
        {"TriggerActivation RisingEdge", reg::TriggerActivation(reg::kFrameStart), 0, 0x8002},
        {"ExposureMode 1", reg::kExposureMode, 1, 0x8002},
        {"TLParamsLocked 2", reg::kTlParamsLocked, 2, 0x8002},
        {"HvkPeriodicSignalDelay off the increment", reg::kPeriodicDelay, 500, 0x8002},
        {"HvkPeriodicSignalSource PtpClock", reg::kPeriodicSource, 1, 0x8002},
        {"HvkPeriodicSignalActivation AnyEdge", reg::kPeriodicActivation, 2, 0x8002},
        {"register without feature below its minimum", reg::kNumericWithoutFeature, 999, 0x8002},
        {"header of Width", reg::kWidth - 12, 96, 0x8004},
        {"header of PixelFormat", reg::kPixelFormat - 128, 1, 0x8004},
        {"status register", 0x100002A8, 1, 0x8004},
        {"PayloadSize", 0x100002A4, 1, 0x8004},
        {"DeviceRegistersStreamingEnd without a batch", reg::kStreamingEnd, 1, 0x8004},
    };
    for (const Case& c : cases) {
        ModelFixture f;
        std::uint8_t before[132];
        std::uint8_t after[132];
        ASSERT_EQ(f.Root().Read(c.address & ~3u, before, sizeof before), 0) << c.what;
        EXPECT_EQ(f.Write32(c.address, c.value), c.status) << c.what;
        ASSERT_EQ(f.Root().Read(c.address & ~3u, after, sizeof after), 0) << c.what;
        EXPECT_EQ(std::vector<std::uint8_t>(before, before + 132), std::vector<std::uint8_t>(after, after + 132))
            << c.what;
        EXPECT_TRUE(f.Take().empty()) << c.what;
    }
}

// Width 1000 raises the OffsetX maximum to 2592 - 1000 = 1592. Widening to 1008 lowers it to 1584,
// so the stored offset 1592 is clamped and resent before the payload 1008 * 1944 * 2 = 3919104.
TEST(Geometry, OffsetsFollowTheRegionAndCentringUsesTheSensor) {
    ModelFixture f;
    f.Set(reg::kWidth, 1000);
    EXPECT_EQ(f.Read32(reg::kOffsetX - 8), 1592u);  // OffsetX maximum
    f.Set(reg::kOffsetX, 1592);
    f.Take();
    f.Set(reg::kWidth, 1008);
    EXPECT_EQ(f.Take(), (CallLog{"grabber.SetWidth(1008)", "camera.SetWidth(1008)", "camera.SetOffsetX(1584)",
                                 "grabber.SetOffsetX(1584)", "grabber.SetPayloadSize(3919104)"}));
    EXPECT_EQ(f.Read32(reg::kOffsetX), 1584u);

    f.Set(reg::kWidth, 1000);
    f.Set(reg::kHeight, 1000);
    f.Take();
    // CenterX is written with 0 and still centres, so any value triggers it. The command register
    // itself reads 0 afterwards.
    f.Set(reg::kCenterX, 0);
    f.Set(reg::kCenterY, 1);
    EXPECT_EQ(f.Take(), (CallLog{"camera.SetOffsetX(792)", "grabber.SetOffsetX(792)", "camera.SetOffsetY(472)",
                                 "grabber.SetOffsetY(472)"}));
    EXPECT_EQ(f.Read32(reg::kOffsetX), 792u);
    EXPECT_EQ(f.Read32(reg::kOffsetY), 472u);
    EXPECT_EQ(f.Read32(reg::kCenterX), 0u);
    // The payload follows the 1000 by 1000 region at two bytes per pixel.
    EXPECT_EQ(f.Read32(0x100002A4), 1000u * 1000u * 2u);
}

// With scaling on, both offsets and both centring commands are refused as locked and make no call.
// Switching scaling off unlocks OffsetX again.
TEST(Geometry, ScalingLocksTheOffsetsAndCentring) {
    ModelFixture f;
    f.Set(reg::kWidth, 1000);
    f.Set(reg::kScalingEnable, 1);
    for (std::uint32_t status : {0x10000314u, 0x10000320u, 0x10000244u, 0x10000250u}) {
        EXPECT_EQ(f.Read32(status), 1u) << Hex(status);
    }
    f.Take();
    EXPECT_EQ(f.Write32(reg::kOffsetX, 8), 0x8004);
    EXPECT_EQ(f.Write32(reg::kOffsetY, 0), 0x8004);
    EXPECT_EQ(f.Write32(reg::kCenterX, 1), 0x8004);
    EXPECT_EQ(f.Write32(reg::kCenterY, 1), 0x8004);
    EXPECT_TRUE(f.Take().empty());
    f.Set(reg::kScalingEnable, 0);
    EXPECT_EQ(f.Read32(0x10000314), 0u);
    f.Set(reg::kOffsetX, 8);
}

// ModelFixture(true) keeps the 2592 width maximum but raises the width increment from 8 to 32. So
// 1000 is refused, while 992 = 31 * 32 is accepted.
TEST(Geometry, JetsonWidthsAreMultiplesOf32) {
    ModelFixture f(true);
    EXPECT_EQ(f.Read32(0x10000050), 2592u);
    EXPECT_EQ(f.Read32(reg::kWidth - 4), 32u);
    EXPECT_EQ(f.Write32(reg::kWidth, 1000), 0x8002);
    f.Set(reg::kWidth, 992);
    EXPECT_EQ(f.Read32(reg::kWidth), 992u);
}

// Colour space 0 clears Gamma's lock, so 150 passes as 1.5. Colour space 1 locks Gamma again, and
// the stored 150 stays.
TEST(ColourSpace, SrgbLocksGamma) {
    ModelFixture f;
    f.Set(reg::kColorSpace, 0);
    EXPECT_EQ(f.Read32(0x100002CC), 0u);
    f.Take();
    f.Set(reg::kGamma, 150);
    EXPECT_EQ(f.Take(), CallLog{"camera.SetGamma(1.5)"});
    f.Set(reg::kColorSpace, 1);
    EXPECT_EQ(f.Read32(0x100002CC), 1u);
    EXPECT_EQ(f.Write32(reg::kGamma, 200), 0x8004);
    EXPECT_EQ(f.Read32(reg::kGamma), 150u);
}

// Choosing PeriodicSignal1 as the source clears all 32 activation availability words. The value
// still reads 3, but writing 3 is refused because no entry is offered.
TEST(Triggers, PeriodicSourceLeavesNoActivation) {
    ModelFixture f;
    f.Set(reg::TriggerSource(reg::kFrameStart), 2);
    std::uint8_t words[132];
    ASSERT_EQ(f.Root().Read(reg::TriggerActivation(reg::kFrameStart) - 128, words, sizeof words), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(words, words + 128), std::vector<std::uint8_t>(128, 0));
    EXPECT_EQ(f.Read32(reg::TriggerActivation(reg::kFrameStart)), 3u);
    EXPECT_EQ(f.Write32(reg::TriggerActivation(reg::kFrameStart), 3), 0x8002);

    // Back on the line, the levels are offered again.
    f.Set(reg::TriggerSource(reg::kFrameStart), 1);
    // Back on Line1, LevelLow (entry 4) is offered again while RisingEdge (entry 0) is not.
    EXPECT_EQ(f.Read32(reg::TriggerActivation(reg::kFrameStart) - 128 + 4 * 4), 1u);
    EXPECT_EQ(f.Read32(reg::TriggerActivation(reg::kFrameStart) - 128 + 4 * 0), 0u);
}

// Nine selector rows are checked. TriggerMode On is offered only for FrameStart, Software never,
// and Line1 and LevelHigh always. Source entry 2 is offered only where the row index is not a
// multiple of 3.
TEST(Triggers, AvailabilityPerSelector) {
    ModelFixture f;
    for (int row = 0; row < 9; ++row) {
        const bool frameStart = row == reg::kFrameStart;
        const bool active = row % 3 == 0;
        EXPECT_EQ(f.Read32(reg::TriggerMode(row) - 128 + 4), frameStart ? 1u : 0u) << row;
        EXPECT_EQ(f.Read32(reg::TriggerSource(row) - 128 + 0), 0u) << row;  // Software
        EXPECT_EQ(f.Read32(reg::TriggerSource(row) - 128 + 4), 1u) << row;  // Line1
        EXPECT_EQ(f.Read32(reg::TriggerSource(row) - 128 + 8), active ? 0u : 1u) << row;
        EXPECT_EQ(f.Read32(reg::TriggerActivation(row) - 128 + 12), 1u) << row;  // LevelHigh
    }
}

}  // namespace
