// The PLL stage of the firmware upload, for the deliverable's model: between
// boot stages 1 and 2 the loader writes each PLL and clock-divider register once,
// in order, with its own field of the PLL record for the lane data rate. At the
// simulated node's 800 Mbit/s three dividers hold the same value, so a loader
// that mixed two of them up would pass there; these rates are chosen so that
// every value differs but PREVIEW_DIV_IPIPE's and PREVIEW_DIV_IP's, which are
// equal in every record of the table.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SimulatedCamera.h"
#include "cameramodule/CsiPllTable.h"
#include "cameramodule/IspFirmware.h"

namespace {

using simcam::Ap1302Registers;

struct PllRegister {
    std::uint16_t address;
    const char* name;
    std::uint32_t (*value)(const CsiPllSetting&);  // what the record asks for
};

// In the order the loader writes them.
const PllRegister kPllRegisters[] = {
    {0x6024, "REG_6024", [](const CsiPllSetting& r) { return static_cast<std::uint32_t>(r.refClockMhz * 65536); }},
    {0x602C, "PLL_0_DIV", [](const CsiPllSetting& r) { return r.pll0Div; }},
    {0x6038, "PLL_1_DIV", [](const CsiPllSetting& r) { return r.pll1Div; }},
    {0x2050, "PREVIEW_DIV_CPU", [](const CsiPllSetting& r) { return r.divCpu; }},
    {0x2054, "PREVIEW_DIV_IPIPE", [](const CsiPllSetting& r) { return r.divIpipe; }},
    {0x2058, "PREVIEW_DIV_SINF", [](const CsiPllSetting& r) { return r.divSinf; }},
    {0x205C, "PREVIEW_DIV_HINF", [](const CsiPllSetting& r) { return r.divHinf; }},
    {0x2064, "PREVIEW_DIV_HINF_MIPI", [](const CsiPllSetting& r) { return r.divHinfMipi; }},
    {0x2068, "PREVIEW_DIV_IP", [](const CsiPllSetting& r) { return r.divIp; }},
    // The SPI divider's field (bits 7 to 1) takes the record's 62.
    {0x206C, "PREVIEW_DIV_SPI", [](const CsiPllSetting& r) { return r.divSpi << 1; }},
    {0x2070, "PREVIEW_DIV_PRI_SENSOR", [](const CsiPllSetting& r) { return r.divPriSensor; }},
    {0x2074, "PREVIEW_DIV_SEC_SENSOR", [](const CsiPllSetting& r) { return r.divSecSensor; }},
};
constexpr std::size_t kIpipe = 4;
constexpr std::size_t kIp = 8;

struct Write32 {
    std::uint16_t address;
    std::uint32_t value;
};

class PllStage : public SimulatedCameraTest {
protected:
    std::string CameraModel() const override { return ModelFirmware().GetModelName(); }

    // The whole-register writes made between the writes of boot stages 1 and 2.
    std::vector<Write32> WritesOfThePllStage() {
        std::vector<Write32> writes;
        int stage = 0;
        for (const simcam::IspWriteRecord& w : Isp().Writes()) {
            if (w.address == Ap1302Registers::kBootdataStage && w.data.size() == 2) {
                stage = w.data[0] << 8 | w.data[1];
            } else if (stage == 1 && w.data.size() == 4) {
                writes.push_back({w.address, static_cast<std::uint32_t>(w.data[0] << 24 | w.data[1] << 16 |
                                                                        w.data[2] << 8 | w.data[3])});
            }
        }
        return writes;
    }
};

const CsiPllSetting* RecordWithKey(double key) {
    for (std::size_t i = 0; i < CsiPllTableSize; ++i) {
        if (CsiPllTable[i].laneDatarateMbps == key) {
            return &CsiPllTable[i];
        }
    }
    return nullptr;
}

TEST_F(PllStage, WritesEachRegisterFromItsOwnFieldOfTheRecord) {
    // Lowest and highest rate, and rates of two other PLL set-ups.
    for (const double key : {80.0, 92.8, 1176.0, 1200.0}) {
        SCOPED_TRACE(testing::Message() << key << " Mbit/s");
        const CsiPllSetting* record = RecordWithKey(key);
        ASSERT_NE(record, nullptr);
        for (std::size_t i = 0; i < std::size(kPllRegisters); ++i) {
            for (std::size_t j = i + 1; j < std::size(kPllRegisters); ++j) {
                const bool same = kPllRegisters[i].value(*record) == kPllRegisters[j].value(*record);
                EXPECT_EQ(same, i == kIpipe && j == kIp) << kPllRegisters[i].name << ", " << kPllRegisters[j].name;
            }
        }

        Isp().Reset();
        Isp().ClearWrites();
        Isp().laneDatarateMbps = key;
        csi.LaneDataRate = static_cast<std::uint64_t>(key * 1e6);
        IspSensor isp = MakeIspSensor();
        EXPECT_NO_THROW(IspFirmware::loadIspFirmware(isp, csi));

        const std::vector<Write32> written = WritesOfThePllStage();
        ASSERT_EQ(written.size(), std::size(kPllRegisters));
        for (std::size_t i = 0; i < written.size(); ++i) {
            const PllRegister& r = kPllRegisters[i];
            EXPECT_EQ(written[i].address, r.address) << r.name;
            EXPECT_EQ(written[i].value, r.value(*record)) << r.name << std::hex << ": 0x" << written[i].value;
        }
        EXPECT_TRUE(Isp().FirmwareRunning());
    }
}

}  // namespace
