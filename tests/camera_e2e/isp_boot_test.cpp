// A full open of a camera of each model through the exported functions of its
// deliverable: afterwards the ISP runs the model's firmware (uploaded in order,
// with the checksum the firmware object expects), its PLLs are set for the link's
// lane data rate, and it is stalled with its trigger disarmed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "camera_e2e/E2eFixture.h"
#include "simcam/Ap1302Model.h"

namespace e2e {
namespace {

using simcam::Ap1302Registers;

struct Model {
    const char* name;
    GenTLApi& (*api)();
    std::uint16_t checksum;
    std::size_t imageSize;
    std::size_t pllOffset;
};

const Model kModels[] = {
    {"Brixmo", Brixmo, 0x92D0, 75988, 996},
    {"Plomvex", Plomvex, 0x00CE, 73508, 1016},
};

// The CSI PLL record for the node's 800 Mbit/s (795.429 Mbit/s), by register.
const std::pair<std::uint16_t, std::uint32_t> kPll800[] = {
    {0x6024, 0x300000}, {0x602C, 0x2F0301}, {0x6038, 0x3A0600}, {0x2050, 0x10003}, {0x2054, 0x10003}, {0x2058, 0x10000},
    {0x205C, 0x10005},  {0x2064, 0x30000},  {0x2068, 0x10003},  {0x206C, 124},     {0x2070, 0x2D},    {0x2074, 0x100FF},
};

class FullOpen : public CameraProducer, public ::testing::WithParamInterface<Model> {
protected:
    FullOpen() : CameraProducer(GetParam().api(), GetParam().name) {}
};

TEST_P(FullOpen, LeavesTheIspRunningItsFirmwareWithThePllsOfTheLinkAndStalled) {
    const Model& m = GetParam();
    void* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenInterface());
    ASSERT_EQ(g.IFOpenDevice(iface, CameraId().c_str(), DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);
    {
        auto lock = camera->Locked();
        auto& isp = dynamic_cast<simcam::Ap1302Model&>(camera->mcm.Isp());
        EXPECT_EQ(isp.Peek16(Ap1302Registers::kBootdataStage), 0xFFFF);
        EXPECT_TRUE(isp.FirmwareRunning());
        EXPECT_EQ(isp.Peek16(Ap1302Registers::kBootdataChecksum), m.checksum);
        EXPECT_EQ(isp.BootdataBytes(), m.imageSize);
        using Stage = std::pair<std::uint16_t, std::size_t>;
        EXPECT_EQ(isp.StageWrites(), (std::vector<Stage>{{1, m.pllOffset}, {2, m.pllOffset}, {0xFFFF, m.imageSize}}));
        for (const auto& [address, value] : kPll800) {
            EXPECT_EQ(isp.Peek32(address), value) << std::hex << address;
        }
        const std::uint16_t sysStart = isp.Peek16(Ap1302Registers::kSysStart);
        EXPECT_EQ(sysStart & 0x300, 0x200) << "stalled, no change in progress";
        EXPECT_EQ((sysStart >> 6) & 3, 1) << "stall mode";
        // Trigger disarmed: mode 0, sync mode 1, TRIGGER_CTRL2 bit 1, stalling threshold 300.
        EXPECT_EQ(isp.Peek16(0x1186) & 0xF, 1 << 2);
        EXPECT_EQ(isp.Peek16(0x6114) & 2, 2);
        EXPECT_EQ(isp.Peek16(0x6110), 300);
    }
    EXPECT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
    EXPECT_EQ(g.IFClose(iface), GC_ERR_SUCCESS);
    EXPECT_EQ(g.TLClose(system), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Models, FullOpen, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<Model>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
