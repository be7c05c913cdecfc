// The Plomvex deliverable's firmware image and start-up values on its simulated
// AP1302.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CameraModuleTestAccess.h"
#include "SimulatedCamera.h"
#include "cameramodule/IspFirmware.h"

namespace {

using simcam::Ap1302Registers;

class PlomvexTest : public SimulatedCameraTest {
protected:
    // Selects the Plomvex image and start-up values of the simulated camera for this fixture.
    std::string CameraModel() const override { return "Plomvex"; }
};

TEST_F(PlomvexTest, OpensWithItsOwnImageAndStartUpValues) {
    const Ap1302Firmware& firmware = ModelFirmware();
    EXPECT_EQ(firmware.GetModelName(), "Plomvex");
    EXPECT_EQ(firmware.GetImage().size(), 73508u);
    EXPECT_EQ(firmware.GetChecksum(), 206u);

    CameraModuleAP1302 module(mcm, csi);
    module.Initialize();
    using Stage = std::pair<std::uint16_t, std::size_t>;
    // Plomvex's PLL offset is 1016, so stages 1 and 2 land there and 0xFFFF follows all 73508
    // bytes.
    EXPECT_EQ(Isp().StageWrites(), (std::vector<Stage>{{1, 1016}, {2, 1016}, {0xFFFF, 73508}}));
    // 0x00CE is the image's checksum 206.
    EXPECT_EQ(Isp().Peek16(Ap1302Registers::kBootdataChecksum), 0x00CE);

    // 60 * 256 = 15360, a 60.0 fps limit with 8 fraction bits; the 0x2030 writes then go 20 to 18,
    // the low three bits replaced by 2.
    EXPECT_EQ(Writes16(0x2020), (std::vector<unsigned>{60 * 256}));
    // PREVIEW_HINF_CTRL := 20, then its MIPI field := lane count (2).
    EXPECT_EQ(Writes16(0x2030), (std::vector<unsigned>{20, 18}));
    // Sensor mode 0 here, where the default model's start-up writes 1.
    EXPECT_EQ(Writes16(0x2014), (std::vector<unsigned>{0}));
    CameraModuleAP1302TestAccess access(module);
    EXPECT_EQ(access.PhysicalWidth(), 4208u);
    EXPECT_EQ(access.PhysicalHeight(), 3120u);
    EXPECT_EQ(access.FrameRate(), 60.0);
}

}  // namespace
