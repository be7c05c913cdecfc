// Exposure, gain and white balance.
#include <stdexcept>

#include "FeatureFixture.h"

namespace features {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using ExposureTest = FeatureTest;

// The expected values give the low nibble of AE_CTRL for each pair of switches: both off 0x0, gain
// only 0x9, exposure only 0xA, both 0xC. The steps run in order, each changing one switch from the
// state the previous step left.
TEST_F(ExposureTest, AutoSwitchesSelectTheAeMode) {
    // Starts with both autos on and upper bits 0x280, which every step's write must keep.
    Isp().Set(kAeCtrl, 0x28C);
    const struct {
        bool exposure;  // true: switch exposure auto, false: gain auto
        bool on;
        std::uint32_t aeCtrl;
        const char* line;
    } steps[] = {
        {true, false, 0x289, "DEBUG:  SetAeCtrlMode ExposureAuto=0 GainAuto=1 => mode=0x9"},
        {false, false, 0x280, "DEBUG:  SetAeCtrlMode ExposureAuto=0 GainAuto=0 => mode=0x0"},
        {true, true, 0x28A, "DEBUG:  SetAeCtrlMode ExposureAuto=1 GainAuto=0 => mode=0xa"},
        {false, true, 0x28C, "DEBUG:  SetAeCtrlMode ExposureAuto=1 GainAuto=1 => mode=0xc"},
    };
    for (const auto& s : steps) {
        // Clearing per step leaves WritesTo with just this step's single AE_CTRL write.
        Clear();
        const auto log = LogOf([&] {
            if (s.exposure)
                Module().SetExposureAuto(s.on);
            else
                Module().SetGainAuto(s.on);
        });
        const std::string call =
            std::string(s.exposure ? "DEBUG: SetExposureAuto(" : "DEBUG: SetGainAuto(") + (s.on ? "1)" : "0)");
        // Exactly two lines: the call trace, then the mode computed from both switches.
        EXPECT_THAT(log, ElementsAre(call, s.line));
        EXPECT_THAT(Isp().WritesTo(kAeCtrl), ElementsAre(s.aeCtrl));
    }
}

// Under a test pattern the exposure time still goes out as one full 32-bit write, while the auto
// switch is only recorded; leaving the pattern then applies the recorded mode.
TEST_F(ExposureTest, ExposureTimeIsWrittenWholeInEveryMode) {
    Module().SetExposureTime_us(0);
    Module().SetExposureAuto(true);
    Module().SetTestPattern(3);
    Clear();
    Module().SetExposureTime_us(0xFFFFFFFF);
    Module().SetExposureAuto(false);  // recorded only
    EXPECT_THAT(Isp().accesses, ElementsAre(W(kExposureTime, 0xFFFFFFFF)));
    Module().SetTestPattern(0);
    // 9 is exposure manual with gain auto, by the table of the test above.
    EXPECT_EQ(Isp().Get(kAeCtrl) & 0xF, 9u);
}

TEST_F(ExposureTest, CurrentValuesAreReadFromTheAe) {
    // AE_EXP_TIME is read as 32 bits; AE_GAIN 0x8000 reads as 128, i.e. 8 fraction bits.
    Isp().Set(kAeExpTime, 123456, 4);
    Isp().Set(kAeGain, 0x8000);
    std::uint32_t exposure = 0;
    double gain = 0.0;
    const auto log = LogOf([&] {
        exposure = Module().GetCurrentExposureTime_us();
        gain = Module().GetCurrentGainFactor();
    });
    EXPECT_EQ(exposure, 123456u);
    EXPECT_EQ(gain, 128.0);
    EXPECT_THAT(log, ElementsAre("DEBUG: GetCurrentExposureTime_us: AE_EXP_TIME = 123456",
                                 "DEBUG: GetCurrentGainFactor: AE_GAIN = 128"));
    EXPECT_THAT(Isp().Writes(), IsEmpty());
}

// The gain goes out with 8 fraction bits (2.0 becomes 512, 50 becomes 12800), even while gain is
// automatic.
TEST_F(ExposureTest, GainFactorIsWrittenAlsoWithAutomaticGain) {
    Module().SetGainFactor(2.0);
    Module().SetGainFactor(50.0);
    EXPECT_THAT(Isp().WritesTo(kAeManualGain), ElementsAre(512, 12800));

    Clear();
    try {
        // 128 exceeds the signed s7.8 range, whose top is 32767/256 ≈ 127.996.
        Module().SetGainFactor(128.0);
        FAIL() << "no exception";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "AE_MANUAL_GAIN: Value 128 outside range -128...127.996.");
    }
    // The stored gain factor still takes 128, while the register keeps 12800 and the bus sees no
    // access.
    EXPECT_EQ(GainFactor(), 128.0);
    EXPECT_THAT(Isp().accesses, IsEmpty());
    EXPECT_EQ(Isp().Get(kAeManualGain), 12800u);
}

// AWB result registers (raw, 2^-12 units) and the ratios they stand for.
struct AwbCase {
    std::uint16_t a, b;
    double red, blue;
    std::uint32_t rawRed, rawBlue;  // as override gains, 2^-8 units
};
const AwbCase kAwbCases[] = {
    {2048, 1024, 1.29684, 0.917004, 332, 235},
    {0xFC00, 3072, 1.18921, 1.41421, 304, 362},  // a = -0.25
    {0, 0, 1.0, 1.0, 256, 256},
};

// Switching off reads A, B and AWB_CTRL, clears the AWB_CTRL low nibble (0x1F becomes 0x10), then
// freezes the measured ratios as override gains, with green always 1.0, i.e. 256.
TEST_F(ExposureTest, SwitchingTheAwbOffKeepsItsLastResult) {
    for (const AwbCase& c : kAwbCases) {
        SCOPED_TRACE(c.a);
        // AWB is switched back on each round, so the off switch has a running result to freeze.
        Module().SetBalanceWhiteAuto(true);
        Isp().Set(kAwbA, c.a);
        Isp().Set(kAwbB, c.b);
        Isp().Set(kAwbCtrl, 0x001F);
        Clear();
        const auto log = LogOf([&] { Module().SetBalanceWhiteAuto(false); });
        EXPECT_THAT(log, ElementsAre("DEBUG: SetBalanceWhiteAuto autoMode=0"));
        EXPECT_THAT(Isp().accesses, ElementsAre(R(kAwbA, c.a), R(kAwbB, c.b), R(kAwbCtrl, 0x1F), W(kAwbCtrl, 0x10),
                                                W(kOverride0, c.rawRed), W(kOverride1, 256), W(kOverride2, c.rawBlue)));
        EXPECT_THAT(StoredRatio(0), DoubleNear(c.red, 5e-6));
        EXPECT_EQ(StoredRatio(1), 1.0);
        EXPECT_THAT(StoredRatio(2), DoubleNear(c.blue, 5e-6));
    }
}

TEST_F(ExposureTest, SwitchingTheAwbOnClearsTheOverrideGains) {
    Module().SetBalanceWhiteAuto(false);
    Clear();
    Module().SetBalanceWhiteAuto(true);
    // The override gains are zeroed after AWB_CTRL gets 0xF.
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kAwbCtrl, 0xF), W(kOverride0, 0), W(kOverride1, 0), W(kOverride2, 0)));
}

TEST_F(ExposureTest, RatioGettersFollowTheRunningAwb) {
    for (const AwbCase& c : kAwbCases) {
        Isp().Set(kAwbA, c.a);
        Isp().Set(kAwbB, c.b);
        Clear();
        EXPECT_THAT(Module().GetCurrentBalanceRatioRed(), DoubleNear(c.red, 5e-6));
        EXPECT_EQ(Module().GetCurrentBalanceRatioGreen(), 1.0);
        EXPECT_THAT(Module().GetCurrentBalanceRatioBlue(), DoubleNear(c.blue, 5e-6));
        // Each getter reads AWB_A once, so three getters give three reads.
        EXPECT_EQ(Isp().AccessCount(kAwbA), 3u);  // each getter refreshes all three
    }
    Isp().Set(kAwbA, 2048);
    Isp().Set(kAwbB, 1024);
    const auto log = LogOf([&] {
        Module().GetCurrentBalanceRatioRed();
        Module().GetCurrentBalanceRatioGreen();
        Module().GetCurrentBalanceRatioBlue();
    });
    EXPECT_THAT(log, ElementsAre("DEBUG: GetCurrentBalanceRatioRed last AWB measured red=1.29684",
                                 "DEBUG: GetCurrentBalanceRatioGreen last AWB measured green=1",
                                 "DEBUG: GetCurrentBalanceRatioBlue last AWB measured blue = 0.917004"));
}

// The failed AWB_B read propagates from both calls before anything is written, so the stored
// ratios stay at 1.0.
TEST_F(ExposureTest, FailedAwbReadLeavesTheStoredRatios) {
    Isp().Set(kAwbA, 2048);
    Isp().failingReads.insert(kAwbB);
    EXPECT_THROW(Module().GetCurrentBalanceRatioRed(), std::runtime_error);
    EXPECT_THROW(Module().SetBalanceWhiteAuto(false), std::runtime_error);
    for (int colour = 0; colour < 3; ++colour)
        EXPECT_EQ(StoredRatio(colour), 1.0);
    EXPECT_THAT(Isp().Writes(), IsEmpty());
}

TEST_F(ExposureTest, RatioSettersWriteOnlyWhileTheAwbIsOff) {
    // AWB on: the DEBUG line only.
    auto log = LogOf([&] { Module().SetBalanceRatioRed(2.0); });
    EXPECT_THAT(log, ElementsAre("DEBUG: SetBalanceRatioRed value=2"));
    EXPECT_THAT(Isp().accesses, IsEmpty());

    Module().SetBalanceWhiteAuto(false);
    Clear();
    Module().SetBalanceRatioRed(2.0);
    Module().SetBalanceRatioGreen(1.25);
    Module().SetBalanceRatioBlue(0.5);
    // With 8 fraction bits, 2.0 gives 512, 1.25 gives 320 and 0.5 gives 128.
    EXPECT_THAT(Isp().accesses, ElementsAre(W(kOverride0, 512), W(kOverride1, 320), W(kOverride2, 128)));

    // With the AWB off the getters report the ratios in force, without a register access.
    Clear();
    EXPECT_EQ(Module().GetCurrentBalanceRatioRed(), 2.0);
    EXPECT_EQ(Module().GetCurrentBalanceRatioGreen(), 1.25);
    EXPECT_EQ(Module().GetCurrentBalanceRatioBlue(), 0.5);
    EXPECT_THAT(Isp().accesses, IsEmpty());

    // A ratio the register refuses is neither written nor taken as the ratio in force.
    EXPECT_THROW(Module().SetBalanceRatioRed(200.0), std::range_error);
    EXPECT_EQ(Module().GetCurrentBalanceRatioRed(), 2.0);
}

// Under a test pattern every AE and AWB setting is only recorded, and getters answer from the
// recorded ratios. Leaving the pattern writes them: mode 0xA, gain 4.0 as 1024, AWB_CTRL low
// nibble 0, and blue 1.5 as 384.
TEST_F(ExposureTest, ATestPatternDefersEveryAeAndAwbSetting) {
    Module().SetTestPattern(4);
    Clear();
    Module().SetGainAuto(false);
    Module().SetGainFactor(4.0);
    Module().SetBalanceWhiteAuto(false);
    Module().SetBalanceRatioBlue(1.5);
    EXPECT_THAT(Isp().accesses, IsEmpty());
    EXPECT_EQ(StoredRatio(2), 1.5);
    EXPECT_EQ(Module().GetCurrentBalanceRatioBlue(), 1.5);
    EXPECT_THAT(Isp().accesses, IsEmpty());

    Module().SetTestPattern(0);
    EXPECT_EQ(Isp().Get(kAeCtrl) & 0xF, 10u);
    EXPECT_EQ(Isp().Get(kAeManualGain), 1024u);
    EXPECT_EQ(Isp().Get(kAwbCtrl) & 0xF, 0u);
    EXPECT_EQ(Isp().Get(kOverride2), 384u);
}

}  // namespace
}  // namespace features
