// The CSI PLL table: its records tie the lane data rate to the PLL settings,
// and the lookup picks the highest rate not above the asked one.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cameramodule/CsiPllTable.h"
#include "cameramodule/IspFirmware.h"

namespace {

TEST(CsiPllTable, RecordsFollowTheClockRelations) {
    ASSERT_EQ(CsiPllTableSize, 331u);
    EXPECT_EQ(CsiPllTable[0].laneDatarateMbps, IspFirmware::MinLaneDatarate());
    EXPECT_EQ(CsiPllTable[330].laneDatarateMbps, IspFirmware::MaxLaneDatarate());
    for (std::size_t i = 0; i < CsiPllTableSize; ++i) {
        SCOPED_TRACE(i);
        const CsiPllSetting& r = CsiPllTable[i];
        if (i > 0) {
            EXPECT_GT(r.laneDatarateMbps, CsiPllTable[i - 1].laneDatarateMbps);
        }
        const double fb = (r.pll1Div >> 16) & 0x3F;
        const double ref = (r.pll1Div >> 8) & 0x7;
        const double pll = r.refClockMhz * fb / (ref + 1) * ((r.pll1Div & 1) ? 1 : 2);
        EXPECT_DOUBLE_EQ(pll, r.pllFrequencyMhz);
        const double d = r.divHinfMipi & 0xFF;
        EXPECT_NEAR(r.pllFrequencyMhz * 2 / (d + 2), r.laneDatarateMbps, 0.0005);
        EXPECT_EQ((r.divHinfMipi >> 16) & 3, 3u);
        EXPECT_EQ(r.refClockMhz, 48.0);
        EXPECT_EQ(r.divSpi, 62u);
        EXPECT_EQ(r.divSecSensor, 0x100FFu);
        EXPECT_EQ(r.reserved, 0u);
    }
}

TEST(CsiPllTable, LookupPicksTheHighestRateNotAbove) {
    struct Case {
        float rate;
        int record;  // -1: none
    };
    const Case cases[] = {
        // 82.963f lies just below 82.963 in double precision and still selects it.
        {80.0f, 0},     {80.5f, 0},     {82.96f, 2},    {82.963f, 3}, {82.97f, 3},         {248.89f, 160},
        {1199.0f, 329}, {1200.0f, 330}, {5000.0f, 330}, {79.99f, -1}, {std::nanf(""), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const CsiPllSetting* found = FindCsiPllSetting(c.rate);
        if (c.record < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            EXPECT_EQ(found, &CsiPllTable[c.record]);
        }
    }
    EXPECT_EQ(CsiPllTable[329].laneDatarateMbps, 1184.0);
    EXPECT_EQ(CsiPllTable[160].pll1Div, 0x230200u);
}

// Every key selects its own record, whether it arrives as the float of the key or
// as the rate a driver reports in whole bit/s (rounded down, as 248,888,888 for
// 248.889); a rate a little further below selects the record before.
TEST(CsiPllTable, EveryKeySelectsItsRecord) {
    for (std::size_t i = 0; i < CsiPllTableSize; ++i) {
        const double key = CsiPllTable[i].laneDatarateMbps;
        SCOPED_TRACE(testing::Message() << "record " << i << ", key " << key);
        const double driverRate = std::floor((key - 0.0005) * 1e6) / 1e6;  // lowest rate rounding to the key
        for (const float rate : {static_cast<float>(key), static_cast<float>(driverRate)}) {
            EXPECT_EQ(FindCsiPllSetting(rate), &CsiPllTable[i]) << rate;
        }
        const CsiPllSetting* below = FindCsiPllSetting(static_cast<float>(key - 0.002));
        EXPECT_EQ(below, i == 0 ? nullptr : &CsiPllTable[i - 1]);
    }
    EXPECT_EQ(FindCsiPllSetting(static_cast<float>(248888888 / 1e6)), &CsiPllTable[160]);
}

}  // namespace
