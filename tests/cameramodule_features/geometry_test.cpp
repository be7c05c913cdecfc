// Output size, sensor window, scaling, pixel format and test patterns.
#include <sstream>
#include <stdexcept>

#include "FeatureFixture.h"

namespace features {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using GeometryTest = FeatureTest;

// SetWidth and SetHeight each make exactly one write, to their preview register, and touch no
// window register; the second half shows that an out-of-range value throws std::range_error before
// any register access.
TEST_F(GeometryTest, WidthAndHeightGoToTheOutputSizeOnly) {
    Module().SetWidth(1920);
    Module().SetHeight(1080);
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kPreviewWidth, 1920), W(kPreviewHeight, 1080)));

    Clear();
    try {
        Module().SetWidth(65536);
        FAIL() << "no exception";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "PREVIEW_WIDTH: Value 65536 outside range 0...65535.");
    }
    EXPECT_THROW(Module().SetHeight(70000), std::range_error);
    // The range check runs before any read or write, so neither refused call leaves an access in
    // the log.
    EXPECT_THAT(Isp().accesses, IsEmpty());
}

// Each case reports 2147483647, not a negative or wrapped number, so a size above the int range is
// clamped to the largest int before the 0...65535 check and then refused as too large.
TEST_F(GeometryTest, SizesBeyondIntAreRefusedAsTooLargeNotWrapped) {
    const struct {
        bool width;
        std::uint32_t size;
        const char* error;
    } cases[] = {
        {true, 0x80000000u, "PREVIEW_WIDTH: Value 2147483647 outside range 0...65535."},
        {true, 0xFFFFFFFFu, "PREVIEW_WIDTH: Value 2147483647 outside range 0...65535."},
        {false, 0xFFFFFFFFu, "PREVIEW_HEIGHT: Value 2147483647 outside range 0...65535."},
    };
    // Each case is wrapped in try so the loop can go on to the next one; ADD_FAILURE records a
    // call that returns instead of throwing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        try {
            c.width ? Module().SetWidth(c.size) : Module().SetHeight(c.size);
            ADD_FAILURE() << "no exception";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    EXPECT_THAT(Isp().accesses, IsEmpty());
}

// One row drives both axes. raw0 and raw1 are the expected start and end fractions written to the
// ROI registers, and commit is the value that closes the atomic update.
struct WindowCase {
    std::uint32_t physical, outputSize, offset;
    bool acquiring;
    std::uint32_t raw0, raw1, commit;
};

// Fractions of the pixel array in 2^-14 units; the commit value follows acquisition.
const WindowCase kWindowCases[] = {
    {2600, 2600, 0, false, 0, 16384, 7},      // the whole array: 0.0 and 1.0
    {2600, 1920, 100, false, 630, 12729, 7},  // 100/2600 and 2020/2600
    {1952, 1080, 10, true, 84, 9149, 3},      // 10/1952 and 1090/1952, while acquiring
    {4208, 640, 3568, false, 13892, 16384, 7},
};

// SetOffsetX reads the current preview size, opens the update with 1, writes start and end, then
// commits. Row two traces as 100/2600*16384 = 630.15, giving 630, and 2020/2600*16384 = 12729.1,
// giving 12729. Row three is acquiring, so it commits with 3 instead of 7.
TEST_F(GeometryTest, OffsetWritesTheWindowInOneAtomicUpdate) {
    for (const WindowCase& c : kWindowCases) {
        SCOPED_TRACE(c.offset);
        // Making the array square lets the same row check the X and the Y path.
        SetPhysicalSize(c.physical, c.physical);
        SetAcquisitionActive(c.acquiring);
        Isp().Set(kPreviewWidth, c.outputSize);
        Isp().Set(kPreviewHeight, c.outputSize);

        Clear();
        Module().SetOffsetX(c.offset);
        EXPECT_THAT(Isp().accesses, ElementsAre(R(kPreviewWidth, c.outputSize), R(kAtomic, 0), W(kAtomic, 1),
                                                W(kRoiX0, c.raw0), W(kRoiX1, c.raw1), W(kAtomic, c.commit)));
        Clear();
        Module().SetOffsetY(c.offset);
        EXPECT_THAT(Isp().accesses, ElementsAre(R(kPreviewHeight, c.outputSize), R(kAtomic, 0), W(kAtomic, 1),
                                                W(kRoiY0, c.raw0), W(kRoiY1, c.raw1), W(kAtomic, c.commit)));
    }
}

// The window end is (2600+2600)/2600 = 2.0, one step above the register maximum of 32767/16384 =
// 1.99994. X0 = 1.0 (16384) is written first and the throw comes before X1 and the commit, so
// atomic stays at 1.
TEST_F(GeometryTest, WindowBeyondTwiceTheArrayIsRefusedInsideTheOpenUpdate) {
    SetPhysicalSize(2600, 1952);
    Isp().Set(kPreviewWidth, 2600);
    try {
        Module().SetOffsetX(2600);
        FAIL() << "no exception";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "PREVIEW_ROI_X1: Value 2 outside range -2...1.99994.");
    }
    // The update was opened and is left without its commit.
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kAtomic, 1), W(kRoiX0, 16384)));
}

// SetWidth changes only the preview width. The ROI end keeps its old raw value until an offset
// call recomputes it from the new width: (0+1300)/2600*16384 = 8192.
TEST_F(GeometryTest, NewWidthReachesTheWindowAtTheNextOffset) {
    SetPhysicalSize(2600, 1952);
    Isp().Set(kRoiX1, 0x1234);
    Module().SetWidth(1300);
    EXPECT_EQ(Isp().Get(kRoiX1), 0x1234u);
    Module().SetOffsetX(0);
    EXPECT_EQ(Isp().Get(kRoiX1), 8192u);  // 1300/2600
}

// While scaling is on, offset calls only log and store their values. Turning scaling off replays
// X, then Y, each in its own update (1,7,1,7). The replay uses the preview size at that moment: X0
// = 260/2600*16384 = 1638.4, giving 1638.
TEST_F(GeometryTest, OffsetsWaitWhileScalingIsOnAndReturnWhenItGoesOff) {
    SetPhysicalSize(2600, 1952);
    Module().SetScalingEnable(true);
    Clear();
    const auto log = LogOf([&] {
        Module().SetOffsetX(260);
        Module().SetOffsetY(488);
    });
    EXPECT_THAT(log, ElementsAre("DEBUG: SetOffsetX(260)", "DEBUG: SetOffsetY(488)"));
    EXPECT_THAT(Isp().accesses, IsEmpty());

    Isp().Set(kPreviewWidth, 1300);
    Isp().Set(kPreviewHeight, 976);
    Clear();
    const auto offLog = LogOf([&] { Module().SetScalingEnable(false); });
    EXPECT_THAT(offLog, ElementsAre("DEBUG: SetScalingEnable(0)", "DEBUG: SetOffsetX(260)", "DEBUG: SetOffsetY(488)"));
    EXPECT_THAT(Isp().WritesTo(kAtomic), ElementsAre(1, 7, 1, 7));
    EXPECT_EQ(Isp().Get(kRoiX0), 1638u);   // 0.1
    EXPECT_EQ(Isp().Get(kRoiX1), 9830u);   // 1560/2600 = 0.6
    EXPECT_EQ(Isp().Get(kRoiY0), 4096u);   // 0.25
    EXPECT_EQ(Isp().Get(kRoiY1), 12288u);  // 0.75
}

struct FormatCase {
    std::uint32_t pfnc;
    std::uint32_t outFmt;
};

// Each supported code produces exactly one write to kOutFmt and nothing else. The table maps two
// codes to each of the first three output values and one code to the last.
TEST_F(GeometryTest, PixelFormatsSelectTheOutputFormat) {
    const FormatCase cases[] = {
        {0x01080001, 0x8A}, {0x01080008, 0x8A}, {0x01100003, 0x9A}, {0x0110000C, 0x9A},
        {0x01100005, 0xAA}, {0x01100010, 0xAA}, {0x0210001F, 0x50},
    };
    for (const FormatCase& c : cases) {
        Clear();
        Module().SetPixelFormat(c.pfnc);
        EXPECT_THAT(Isp().accesses, ElementsAre(W(kOutFmt, c.outFmt))) << std::hex << c.pfnc;
    }
}

// kOutFmt is preset so that a stray write would show in the final check. Every refused code logs
// the DEBUG call line and then an ERROR line, both with the code in lower-case hex without leading
// zeros.
TEST_F(GeometryTest, UnsupportedPixelFormatIsLoggedAndIgnored) {
    Isp().Set(kOutFmt, 0x50);
    for (std::uint32_t pfnc : {0x02180014u, 0x01080009u}) {
        Clear();
        const auto log = LogOf([&] { Module().SetPixelFormat(pfnc); });
        std::ostringstream hex;
        hex << std::hex << pfnc;
        EXPECT_THAT(log, ElementsAre("DEBUG: SetPixelFormat(0x" + hex.str() + ")",
                                     "ERROR: SetPixelFormatIgnore unsupported PFNC pixel format 0x" + hex.str()));
        EXPECT_THAT(Isp().accesses, IsEmpty());
    }
    EXPECT_EQ(Isp().Get(kOutFmt), 0x50u);

    // Without the camera-module category only the ERROR line is formed.
    const auto log = LogOf([&] { Module().SetPixelFormat(0x01080009); }, 0);
    EXPECT_THAT(log, ElementsAre("ERROR: SetPixelFormatIgnore unsupported PFNC pixel format 0x1080009"));
}

// The pipeline is forced to fixed manual values before the pattern. kAeCtrl keeps its upper bits
// and only its low nibble is cleared (0x28C becomes 0x280). TP_MODE goes into bits 8 to 11 of
// kSensorSelect alongside the old sensor field (0x101). The four colours are written next, and the
// sensor field is cleared last (0x100).
TEST_F(GeometryTest, TestPatternWritesTheManualPipelineThenThePattern) {
    Isp().Set(kAeCtrl, 0x28C);
    Isp().Set(kSensorSelect, 0x0001);
    Module().SetTestPattern(2);
    EXPECT_THAT(Isp().Writes(), ElementsAreArray({
                                    W(kAeCtrl, 0x280),        // manual exposure and gain
                                    W(kAeManualGain, 256),    // 1.0
                                    W(kAwbCtrl, 0),           //
                                    W(kAwbCalibNcc, 0),       //
                                    W(kAwbQy, 20480),         // 5.0
                                    W(kAwbQx, 0),             //
                                    W(kAtmCtrl, 0),           //
                                    W(kGamma, 4096),          // 1.0
                                    W(kOverride0, 0),         //
                                    W(kOverride1, 0),         //
                                    W(kOverride2, 0),         //
                                    W(kSensorSelect, 0x101),  // TP_MODE 1
                                    W(kTpR, 0xFFFF),          //
                                    W(kTpGr, 0xFFFF),         //
                                    W(kTpGb, 0xFFFF),         //
                                    W(kTpB, 0xFFFF),          //
                                    W(kSensorSelect, 0x100),  // sensor 0
                                    W(kSensorMode, 0),
                                }));
    EXPECT_TRUE(TestPatternActive());
}

// kTpR is preset each round so that only a real write, not a leftover, can satisfy the colour
// check. Only patterns 1 and 2 write colours; patterns 3 to 10 map to the TP_MODE values in the
// table, and for them no colour register is touched.
TEST_F(GeometryTest, PatternNumbersSelectTheirModeAndColours) {
    // n: TP_MODE, colour written to the four TP registers (-1: none).
    const struct {
        std::uint32_t n, tpMode;
        int colour;
    } cases[] = {{1, 1, 0},  {2, 1, 0xFFFF}, {3, 3, -1}, {4, 4, -1}, {5, 10, -1},
                 {6, 2, -1}, {7, 5, -1},     {8, 6, -1}, {9, 7, -1}, {10, 8, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        Isp().Set(kTpR, 0x5555);
        Clear();
        Module().SetTestPattern(c.n);
        // TP_MODE is read back from bits 8 to 11 of kSensorSelect.
        EXPECT_EQ(Isp().Get(kSensorSelect) >> 8 & 0xF, c.tpMode);
        if (c.colour < 0) {
            EXPECT_EQ(Isp().AccessCount(kTpR) + Isp().AccessCount(kTpB), 0u);
        } else {
            for (std::uint16_t reg : {kTpR, kTpGr, kTpGb, kTpB})
                EXPECT_THAT(Isp().WritesTo(reg), ElementsAre(static_cast<std::uint32_t>(c.colour)));
        }
    }
}

// The registers are saved at the first pattern (3) and not saved again at pattern 4. The
// kSensorSelect mask 0x0003 checks only the SENSOR field, because TP_MODE stays 4. Gamma is
// written back as 1/2.0*4096 = 2048.
TEST_F(GeometryTest, EndOfPatternRestoresTheRegistersSavedBeforeTheFirst) {
    // Sensor_select comes back in its SENSOR field; TP_MODE keeps the last pattern.
    const struct {
        std::uint16_t reg;
        std::uint32_t value, mask;
    } saved[] = {{kSensorSelect, 0x0002, 0x0003}, {kSensorMode, 1, 0xFFFF}, {kAwbCtrl, 0x000F, 0xFFFF},
                 {kAwbCalibNcc, 0x1234, 0xFFFF},  {kAwbQx, 0xFF00, 0xFFFF}, {kAwbQy, 0x0123, 0xFFFF},
                 {kAtmCtrl, 0x00AB, 0xFFFF}};
    for (const auto& s : saved)
        Isp().Set(s.reg, s.value);

    Module().SetTestPattern(3);
    // The pattern owns kGamma, so this call changes only the stored factor; kGamma keeps the 4096
    // written by the pattern.
    Module().SetGamma(2.0);  // stored only while the pattern runs
    EXPECT_THAT(Isp().WritesTo(kGamma), ElementsAre(4096));
    Module().SetTestPattern(4);
    Clear();
    Module().SetTestPattern(0);

    for (const auto& s : saved)
        EXPECT_EQ(Isp().Get(s.reg) & s.mask, s.value) << std::hex << s.reg;
    EXPECT_EQ(Isp().Get(kSensorSelect) >> 8 & 0xF, 4u);
    EXPECT_FALSE(TestPatternActive());
    // Restored in order, then the module's own settings: gamma 1/2.0, AE mode 12
    // (both automatic), the gain factor 1.0, automatic white balance.
    std::vector<std::uint16_t> written;
    for (const Access& a : Isp().Writes())
        written.push_back(a.address);
    EXPECT_THAT(written, ElementsAre(kSensorSelect, kSensorMode, kAwbCtrl, kAwbCalibNcc, kAwbQx, kAwbQy, kAtmCtrl,
                                     kGamma, kAeCtrl, kAeManualGain, kAwbCtrl));
    EXPECT_EQ(Isp().Get(kGamma), 2048u);
    EXPECT_EQ(Isp().Get(kAeCtrl) & 0xF, 12u);
    EXPECT_EQ(Isp().Get(kAeManualGain), 256u);
    EXPECT_EQ(Isp().Get(kAwbCtrl) & 0xF, 15u);
}

// Manual settings made while the pattern runs are applied at its end. The gain of 3.0 gives
// 3.0*256 = 768, the red ratio of 2.0 gives 2.0*256 = 512 in kOverride0, and green and blue stay
// at 1.0 (256).
TEST_F(GeometryTest, EndOfPatternReappliesManualWhiteBalanceRatios) {
    Module().SetBalanceWhiteAuto(false);
    Module().SetTestPattern(4);
    Module().SetBalanceRatioRed(2.0);
    Module().SetGainFactor(3.0);
    Module().SetExposureAuto(false);
    EXPECT_THAT(Isp().WritesTo(kOverride0), ElementsAre(256, 0));  // AWB result 1.0, then the pattern

    Clear();
    Module().SetTestPattern(0);
    EXPECT_EQ(Isp().Get(kAeCtrl) & 0xF, 9u);  // manual exposure, automatic gain
    EXPECT_EQ(Isp().Get(kAeManualGain), 768u);
    EXPECT_EQ(Isp().Get(kAwbCtrl) & 0xF, 0u);
    EXPECT_THAT(Isp().WritesTo(kOverride0), ElementsAre(512));
    EXPECT_THAT(Isp().WritesTo(kOverride1), ElementsAre(256));
    EXPECT_THAT(Isp().WritesTo(kOverride2), ElementsAre(256));
}

// Pattern 0 with nothing saved only logs valid=false. An unknown number is refused without
// touching the ISP and leaves the running pattern active.
TEST_F(GeometryTest, PatternOffWithoutPatternAndUnknownPatternOnlyLog) {
    auto log = LogOf([&] { Module().SetTestPattern(0); });
    EXPECT_THAT(log, ElementsAre("DEBUG: SetTestPattern(0)", "DEBUG: RestoreTestPatternSavedRegs() valid=false"));
    EXPECT_THAT(Isp().accesses, IsEmpty());

    Module().SetTestPattern(5);
    Clear();
    log = LogOf([&] { Module().SetTestPattern(11); });
    EXPECT_THAT(log,
                ElementsAre("DEBUG: SetTestPattern(11)", "ERROR: SetTestPattern: invalid test pattern selected: 11"));
    EXPECT_THAT(Isp().accesses, IsEmpty());
    EXPECT_TRUE(TestPatternActive());

    // A new pattern over a running one keeps the registers saved by the first, which the second
    // log line reports as valid=true.
    log = LogOf([&] { Module().SetTestPattern(3); });
    EXPECT_EQ(log.at(1), "DEBUG: SaveTestPatternSavedRegs() valid=true");
}

// Pattern 5 clears kAtmCtrl; destroying the module ends the pattern and restores the saved 0x00AB.
TEST_F(GeometryTest, ClosingTheCameraEndsAnActivePattern) {
    Isp().Set(kAtmCtrl, 0x00AB);
    Module().SetTestPattern(5);
    EXPECT_EQ(Isp().Get(kAtmCtrl), 0u);
    module_.reset();
    EXPECT_EQ(Isp().Get(kAtmCtrl), 0x00ABu);
}

}  // namespace
}  // namespace features
