// The 500 ms auto-value refresh: what it asks the camera module and what the
// registers read afterwards.
#include <cmath>

#include <gtest/gtest.h>

#include "ModelFixture.h"

namespace {

// The fetches of one refresh with every auto function on, in the order the model makes them.
const CallLog kAllFetches = {"camera.GetCurrentExposureTime_us()", "camera.GetCurrentGainFactor()",
                             "camera.GetCurrentBalanceRatioRed()", "camera.GetCurrentBalanceRatioGreen()",
                             "camera.GetCurrentBalanceRatioBlue()"};

TEST(AutoRefresh, DoesNothingWithoutAcquisition) {
    ModelFixture f;
    f.model->trig_update();
    EXPECT_TRUE(f.Take().empty());
    // Without AcquisitionStart, trig_update asks the camera for nothing, and the exposure stays at
    // its default of 10000.
    EXPECT_EQ(f.Read32(reg::kExposureTime), 10000u);
}

TEST(AutoRefresh, CopiesTheCameraValuesClampedAndTruncated) {
    struct Case {
        const char* what;
        std::uint32_t exposure;
        double gain;
        double red, green, blue;
        std::uint32_t readExposure, readGain, readRed, readGreen, readBlue;
    };
    // Ratios are stored × 4096 and gain × 256, then clamped and truncated. Blue 2.7 × 4096 =
    // 11059.2 reads 11059, green 0.1 × 4096 = 409.6 rises to 4096, red 9 × 4096 = 36864 falls to
    // 32767, and gain 60 × 256 = 15360 falls to 12800. A NaN or negative value reads as the lower
    // limit.
    const Case cases[] = {
        {"beyond the limits", 5000000, 60.0, 9.0, 0.1, 2.7, 1400000, 12800, 32767, 4096, 11059},
        {"below the limits", 10, 0.5, 1.0, 1.0, 1.0, 43, 256, 4096, 4096, 4096},
        {"truncated", 20000, 1.5, 1.25, 1.0 / 3.0, 7.9999, 20000, 384, 5120, 4096, 32767},
        {"negative and not a number", 20000, -2.0, std::nan(""), 1.0, 1.0, 20000, 256, 4096, 4096, 4096},
    };
    for (const Case& c : cases) {
        ModelFixture f;
        f.Set(reg::kAcquisitionStart, 1);
        // Take empties the log, so only the refresh's own calls are compared below.
        f.Take();
        f.camera.currentExposure = c.exposure;
        f.camera.currentGain = c.gain;
        f.camera.currentRatio[0] = c.red;
        f.camera.currentRatio[1] = c.green;
        f.camera.currentRatio[2] = c.blue;
        f.model->trig_update();
        EXPECT_EQ(f.Take(), kAllFetches) << c.what;
        EXPECT_EQ(f.Read32(reg::kExposureTime), c.readExposure) << c.what;
        EXPECT_EQ(f.Read32(reg::kGain), c.readGain) << c.what;
        EXPECT_EQ(f.Read32(reg::kRatioRed), c.readRed) << c.what;
        EXPECT_EQ(f.Read32(reg::kRatioGreen), c.readGreen) << c.what;
        EXPECT_EQ(f.Read32(reg::kRatioBlue), c.readBlue) << c.what;
        EXPECT_TRUE(f.Take().empty()) << c.what << ": nothing is passed back";
    }
}

TEST(AutoRefresh, FetchesOnlyTheRunningAutoFunctions) {
    ModelFixture f;
    // With GainAuto off, the refresh skips the gain fetch, and the manual 512 stays in the
    // register even though the camera reports 9.0.
    f.Set(reg::kGainAuto, 0);
    f.Set(reg::kGain, 512);
    f.Set(reg::kAcquisitionStart, 1);
    f.Take();
    f.camera.currentGain = 9.0;
    f.model->trig_update();
    EXPECT_EQ(f.Take(), (CallLog{"camera.GetCurrentExposureTime_us()", "camera.GetCurrentBalanceRatioRed()",
                                 "camera.GetCurrentBalanceRatioGreen()", "camera.GetCurrentBalanceRatioBlue()"}));
    EXPECT_EQ(f.Read32(reg::kGain), 512u);
}

TEST(AutoRefresh, StopsWithAcquisitionAndKeepsTheLastValues) {
    ModelFixture f;
    f.Set(reg::kAcquisitionStart, 1);
    f.camera.currentExposure = 30000;
    f.model->trig_update();
    f.Set(reg::kAcquisitionStop, 1);
    f.Take();
    f.camera.currentExposure = 40000;
    // After AcquisitionStop the refresh asks nothing, so the 30000 copied by the earlier refresh
    // remains.
    f.model->trig_update();
    EXPECT_TRUE(f.Take().empty());
    EXPECT_EQ(f.Read32(reg::kExposureTime), 30000u);
}

TEST(AutoRefresh, AFailingFetchKeepsWhatWasCopied) {
    ModelFixture f;
    f.Set(reg::kAcquisitionStart, 1);
    f.camera.currentExposure = 30000;
    // The fetches run in order, so exposure is copied before the gain fetch throws; the gain keeps
    // its default of 256, a factor of 1.
    f.camera.failing = {"GetCurrentGainFactor"};
    // The exception is not caught inside trig_update but leaves it.
    EXPECT_THROW(f.model->trig_update(), std::runtime_error);
    EXPECT_EQ(f.Read32(reg::kExposureTime), 30000u);
    EXPECT_EQ(f.Read32(reg::kGain), 256u);
}

}  // namespace
