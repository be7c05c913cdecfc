// The Plomvex build's limits and its geometry on a Jetson board, where the
// sensor width is not a multiple of the width increment.
#include <gtest/gtest.h>

#include "ModelFixture.h"

namespace {

// The fixture runs once per board: on the Jetson the width drops to 4192, the largest multiple of
// the 32 increment within 4208 (131 × 32), and the 16 spare columns are split to centre it, which
// gives offset X = 8.
TEST(Plomvex, LimitsAndDefaultsPerBoard) {
    struct Case {
        bool jetson;
        std::uint32_t width, offsetX, widthMax, increment;
    };
    const Case cases[] = {
        {false, 4208, 0, 4208, 8},
        {true, 4192, 8, 4192, 32},
    };
    for (const Case& c : cases) {
        ModelFixture f(c.jetson);
        EXPECT_EQ(f.Read32(0x10000050), c.widthMax) << c.jetson;
        EXPECT_EQ(f.Read32(reg::kWidth), c.width) << c.jetson;
        EXPECT_EQ(f.Read32(reg::kWidth - 4), c.increment) << c.jetson;
        EXPECT_EQ(f.Read32(reg::kOffsetX), c.offsetX) << c.jetson;
        // The register 8 bytes before OffsetX reads the room left for the offset, 4208 - width: 0
        // off the Jetson and 16 on it.
        EXPECT_EQ(f.Read32(reg::kOffsetX - 8), 4208 - c.width) << c.jetson;
        EXPECT_EQ(f.Read32(reg::kHeight), 3120u);
        EXPECT_EQ(f.Read32(reg::kHeight - 12), 64u);
        // Width × 3120 × 2: 4208 × 3120 × 2 = 26,257,920 off the Jetson, and 4192 × 3120 × 2 =
        // 26,158,080 on it.
        EXPECT_EQ(f.Read32(0x100002A4), c.width * 3120u * 2u);
        const std::string width = std::to_string(c.width);
        const std::string offsetX = std::to_string(c.offsetX);
        // Entries 2 to 7 of the open log: width and height go to the grabber first, while offset X
        // goes to the camera first.
        const CallLog head(f.openLog.begin() + 2, f.openLog.begin() + 8);
        EXPECT_EQ(head, (CallLog{"grabber.SetWidth(" + width + ")", "camera.SetWidth(" + width + ")",
                                 "grabber.SetHeight(3120)", "camera.SetHeight(3120)",
                                 "camera.SetOffsetX(" + offsetX + ")", "grabber.SetOffsetX(" + offsetX + ")"}));
    }
}

TEST(Plomvex, FeatureLimits) {
    ModelFixture f;
    // One step past each limit is refused with 0x8002: 11520 is the highest gain accepted, 68 the
    // lowest exposure, and a height of 56 is too small.
    EXPECT_EQ(f.Write32(reg::kGain, 11521), 0x8002);
    EXPECT_EQ(f.Write32(reg::kExposureTime, 67), 0x8002);
    EXPECT_EQ(f.Write32(reg::kHeight, 56), 0x8002);
    f.Take();
    // The gain register holds the factor × 256, so 11520 reaches the camera as 11520 / 256 = 45.
    f.Set(reg::kGain, 11520);
    f.Set(reg::kExposureTime, 2300000);
    EXPECT_EQ(f.Take(), (CallLog{"camera.SetGainFactor(45)", "camera.SetExposureTime_us(2300000)"}));

    f.Set(reg::kAcquisitionStart, 1);
    f.camera.currentExposure = 10;
    f.camera.currentGain = 60.0;
    // With acquisition running, the refresh clamps the camera's values into the same limits:
    // exposure 10 rises to 68, and gain 60 × 256 = 15360 falls to 11520.
    f.model->trig_update();
    EXPECT_EQ(f.Read32(reg::kExposureTime), 68u);
    EXPECT_EQ(f.Read32(reg::kGain), 11520u);
}

TEST(Plomvex, CentringOnTheLargerSensor) {
    ModelFixture f;
    f.Set(reg::kWidth, 1000);
    f.Set(reg::kHeight, 1000);
    f.Set(reg::kCenterX, 1);
    f.Set(reg::kCenterY, 1);
    EXPECT_EQ(f.Read32(reg::kOffsetX), 1600u);  // (4208 - 1000) / 2 = 1604, down to 8
    EXPECT_EQ(f.Read32(reg::kOffsetY), 1056u);  // (3120 - 1000) / 2 = 1060, down to 8
}

}  // namespace
