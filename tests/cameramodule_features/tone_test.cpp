// Sharpness, brightness, contrast, gamma and colour space, frame-rate limit,
// anti-flicker.
#include <stdexcept>

#include "FeatureFixture.h"

namespace features {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using ToneTest = FeatureTest;

// Each control is scaled from its argument range onto a signed 2^-12 register. Sharpness is
// 7.99*x, so 0.5*7.99*4096 = 16363.5, giving 16364. Contrast is 5*x, so -1.0 gives -20480, which
// in 16-bit two's complement is 0xB000. Brightness is x itself, so -1.0 gives -4096, which is
// 0xF000.
TEST_F(ToneTest, ToneControlsAreScaledIntoTheirRegisters) {
    // operation, argument, register, raw value (signed, 2^-12 units)
    const struct {
        // A pointer to a member function lets one loop drive three different setters.
        void (CameraModuleAP1302::*set)(double);
        double argument;
        std::uint16_t reg;
        std::uint32_t raw;
    } cases[] = {
        {&CameraModuleAP1302::SetSharpness, 1.0, kSharpen, 32727},  // 7.99
        {&CameraModuleAP1302::SetSharpness, 0.0, kSharpen, 0},
        {&CameraModuleAP1302::SetSharpness, 0.5, kSharpen, 16364},    // 3.995
        {&CameraModuleAP1302::SetContrast, -1.0, kContrast, 0xB000},  // -5.0
        {&CameraModuleAP1302::SetContrast, 1.0, kContrast, 20480},
        {&CameraModuleAP1302::SetBrightness, 0.5, kBrightness, 2048},
        {&CameraModuleAP1302::SetBrightness, -1.0, kBrightness, 0xF000},
    };
    for (const auto& c : cases) {
        Clear();
        (Module().*c.set)(c.argument);
        EXPECT_THAT(Isp().accesses, ElementsAre(W(c.reg, c.raw))) << c.argument;
    }
}

TEST_F(ToneTest, ToneControlsLogTheirArgumentAndTheValueWritten) {
    auto log = LogOf([&] {
        Module().SetSharpness(1.0);
        Module().SetContrast(-0.25);
        Module().SetBrightness(0.5);
    });
    EXPECT_THAT(log, ElementsAre("DEBUG: SetSharpness(1)", "DEBUG: SetSharpness: SHARPEN_VALUE = 7.99",
                                 "DEBUG: SetContrast(-0.25)", "DEBUG: SetContrast: CONTRAST = -1.25",
                                 "DEBUG: SetBrightness(0.5)", "DEBUG: SetBrightness: BRIGHTNESS = 0.5"));
}

// The rate is stored while the limit is off and written only when enabled or changed while
// enabled, as rate*256 (30*256 = 7680). Disabling writes the open limit but keeps the stored 60.0.
// The final block shows that neither call logs an error.
TEST_F(ToneTest, FrameRateReachesTheIspOnlyWhileTheLimitIsOn) {
    Module().SetAcquisitionFrameRate(30.0);
    EXPECT_THAT(Isp().accesses, IsEmpty());
    EXPECT_EQ(FrameRate(), 30.0);

    Module().SetAcquisitionFrameRateEnable(true);
    Module().SetAcquisitionFrameRate(60.0);
    Module().SetAcquisitionFrameRateEnable(false);
    // 30.0, 60.0, then the open limit 255.9 (65510.4 rounded) in 2^-8 units.
    EXPECT_THAT(Isp().WritesTo(kMaxFps), ElementsAre(7680, 15360, 65510));
    EXPECT_EQ(FrameRate(), 60.0);

    const auto log = LogOf([&] {
        Module().SetAcquisitionFrameRate(255.9);
        Module().SetAcquisitionFrameRateEnable(true);
    });
    EXPECT_THAT(log, ElementsAre("DEBUG: SetAcquisitionFrameRate(255.9)", "DEBUG: SetAcquisitionFrameRateEnable(1)"));
}

// FREQ is written before MODE. For 50 Hz the write 0x3212 puts 0x32 (50) in FREQ while keeping the
// old mode 2, and then 0x3211 sets mode 1. Off and Auto change only MODE in one write. Values 4
// and 0xFFFFFFFF log an empty name and touch no register.
TEST_F(ToneTest, AntiFlickerSetsFrequencyBeforeMode) {
    // Flick_ctrl starts at FREQ 0xAB, MODE 2 (and bit 4 set) in each case.
    const struct {
        std::uint32_t value;
        const char* name;
        std::vector<std::uint32_t> writes;
    } cases[] = {
        {0, "Off", {0xAB10}},
        {1, "Auto", {0xAB12}},
        {2, "Manual_50Hz", {0x3212, 0x3211}},
        {3, "Manual_60Hz", {0x3C12, 0x3C11}},
        {4, "", {}},
        {0xFFFFFFFF, "", {}},
    };
    for (const auto& c : cases) {
        Isp().Set(kFlickCtrl, 0xAB12);
        Clear();
        // Values outside the enum are cast in on purpose to reach the refusal path.
        const auto log = LogOf([&] { Module().SetAntiFlicker(static_cast<AntiFlicker>(c.value)); });
        EXPECT_THAT(log, ElementsAre(std::string("DEBUG: SetAntiFlicker(") + c.name + ")"));
        EXPECT_EQ(Isp().WritesTo(kFlickCtrl), c.writes) << c.value;
        if (c.writes.empty()) {
            EXPECT_THAT(Isp().accesses, IsEmpty());
        }
    }
}

// The register holds 1/gamma in 2^-12 units (1/2.0*4096 = 2048). sRGB writes 0, and Off rewrites
// the stored factor. The last step traces as 1/0.13 = 7.69231, then *4096 = 31507.7, giving 31508.
TEST_F(ToneTest, GammaIsInvertedWithoutColourSpaceAndZeroWithSrgb) {
    Module().SetGamma(2.0);
    Module().SetColorSpace(ColorSpace::sRGB);
    const auto log = LogOf([&] { Module().SetColorSpace(ColorSpace::Off); });
    EXPECT_THAT(Isp().WritesTo(kGamma), ElementsAre(2048, 0, 2048));
    EXPECT_THAT(log, ElementsAre("DEBUG: SetColorSpace(Off)", "DEBUG: SetGammaReg: 0.5"));

    Clear();
    Module().SetGamma(0.13);
    EXPECT_THAT(Isp().WritesTo(kGamma), ElementsAre(31508));  // 7.69231
}

// The fixture never set a gamma, so the stored factor is 0.0. Its inverse cannot be formed, so
// only an error is logged and kGamma keeps 0x1000.
TEST_F(ToneTest, GammaZeroIsRefusedWithAMessage) {
    Isp().Set(kGamma, 0x1000);
    const auto log = LogOf([&] { Module().SetColorSpace(ColorSpace::Off); });
    EXPECT_THAT(log, ElementsAre("DEBUG: SetColorSpace(Off)", "ERROR: SetGammaReg: Cannot set gamma factor 0.0"));
    EXPECT_THAT(Isp().accesses, IsEmpty());
    EXPECT_EQ(Isp().Get(kGamma), 0x1000u);
}

// 1/0.12 = 8.333 lies above the register maximum of 7.99976. The factor is stored before the range
// check throws, so Gamma() already reads 0.12 while the ISP stays untouched.
TEST_F(ToneTest, GammaOutsideTheRegisterIsStoredButNotWritten) {
    try {
        Module().SetGamma(0.12);
        FAIL() << "no exception";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "GAMMA: Value 8.33325 outside range -8...7.99976.");
    }
    EXPECT_EQ(Gamma(), 0.12);
    EXPECT_THAT(Isp().accesses, IsEmpty());
}

// While the pattern runs, both calls only store their values. At its end the stored gamma is
// applied: 1/0.5*4096 = 8192.
TEST_F(ToneTest, GammaAndColourSpaceWaitForTheEndOfATestPattern) {
    Module().SetTestPattern(3);
    Clear();
    const auto log = LogOf([&] {
        Module().SetGamma(0.5);
        Module().SetColorSpace(ColorSpace::Off);
    });
    EXPECT_THAT(log, ElementsAre("DEBUG: SetGamma(0.5)", "DEBUG: SetColorSpace(Off)"));
    EXPECT_THAT(Isp().accesses, IsEmpty());
    Module().SetTestPattern(0);
    EXPECT_THAT(Isp().WritesTo(kGamma), ElementsAre(8192));  // 1/0.5
}

}  // namespace
}  // namespace features
