// Opening the camera module: firmware upload, ISP start-up configuration and
// the defaults read back, on the simulated AP1302.
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "CameraModuleTestAccess.h"
#include "SimulatedCamera.h"

namespace {

using simcam::Ap1302Registers;

class StartupTest : public SimulatedCameraTest {
protected:
    // Each call builds a fresh module on the same simulated node, so a test can open the camera
    // twice against one ISP state.
    std::unique_ptr<CameraModuleAP1302> MakeModule() { return std::make_unique<CameraModuleAP1302>(mcm, csi); }
};

TEST_F(StartupTest, ConstructionTouchesNoIspRegister) {
    auto module = MakeModule();
    CameraModuleAP1302TestAccess access(*module);
    EXPECT_TRUE(Isp().Writes().empty());
    // Before Initialize the size is 0 and the frame rate 255.9, values no ISP read has replaced
    // yet.
    EXPECT_EQ(access.PhysicalWidth(), 0u);
    EXPECT_EQ(access.PhysicalHeight(), 0u);
    EXPECT_EQ(access.FrameRate(), 255.9);
}

TEST_F(StartupTest, InitializeUploadsConfiguresAndLeavesTheIspStalled) {
    auto module = MakeModule();
    const std::string log = CaptureLog([&] { module->Initialize(); });
    CameraModuleAP1302TestAccess access(*module);

    EXPECT_TRUE(Isp().FirmwareRunning());
    // Bit 9 of SYS_START shows the stream stalled, and bits 7 to 6 hold stall mode 1 after
    // start-up, though the log reports the mode found at start as 0.
    EXPECT_TRUE(Isp().Peek16(Ap1302Registers::kSysStart) & 0x200) << "stalled";
    EXPECT_EQ((Isp().Peek16(Ap1302Registers::kSysStart) >> 6) & 3, 1) << "stall mode";
    // 90 * 256 = 23040 is 90.0 with 8 fraction bits.
    EXPECT_EQ(Writes16(0x2020), (std::vector<unsigned>{90 * 256}));  // PREVIEW_MAX_FPS 90.0
    // Exactly one write to 0x2030, with the lane count 2 in its low three bits.
    EXPECT_TRUE(Writes16(0x2030).size() == 1 && (Writes16(0x2030)[0] & 7) == 2) << "MIPI lane count";
    EXPECT_EQ(Writes16(0x5002), (std::vector<unsigned>{652}));  // AE_CTRL
    EXPECT_EQ(Writes16(0x1000), (std::vector<unsigned>{0}));    // CTRL
    EXPECT_EQ(Writes16(0x2014), (std::vector<unsigned>{1}));    // PREVIEW_SENSOR_MODE
    EXPECT_EQ(Isp().Peek16(0x549A) & 0x300, 0);                 // LSC luma mode

    // Step order: the configuration writes follow one another as listed.
    std::vector<std::uint16_t> order;
    // Collects, in write order, each write to the six configuration addresses; equality with the
    // list below also shows each was written only once.
    for (const auto& w : Isp().Writes()) {
        for (std::uint16_t a : {0x2020, 0x5002, 0x1000, 0x2014, 0x549A, 0x2030}) {
            if (w.address == a) {
                order.push_back(a);
            }
        }
    }
    EXPECT_EQ(order, (std::vector<std::uint16_t>{0x2020, 0x5002, 0x1000, 0x2014, 0x549A, 0x2030}));

    // 2600 x 1952 at 90.0 are read back from the ISP after configuration.
    EXPECT_EQ(access.PhysicalWidth(), 2600u);
    EXPECT_EQ(access.PhysicalHeight(), 1952u);
    EXPECT_EQ(access.FrameRate(), 90.0);
    EXPECT_TRUE(access.BalanceWhiteAuto());
    EXPECT_FALSE(access.AcquisitionActive());

    EXPECT_NE(log.find("DEBUG: IspInitialize\n"), std::string::npos) << log;
    EXPECT_NE(log.find("DEBUG: Force stalling stream on startup. STALL_MODE=0\n"), std::string::npos);
    EXPECT_NE(log.find("INFO: Csi::LaneCount              2\n"), std::string::npos);
    EXPECT_NE(log.find("INFO: Csi::LaneAssignment         1 2 \n"), std::string::npos);
    EXPECT_EQ(log.find("unexpected value for"), std::string::npos);
}

TEST_F(StartupTest, FrameRateIsTheOneTheIspKeeps) {
    Isp().faults.maxFrameRate = 30.0;  // the ISP holds PREVIEW_MAX_FPS below the 90.0 written
    auto module = MakeModule();
    module->Initialize();
    // The module keeps the ISP's 30.0, not the 90.0 it wrote.
    EXPECT_EQ(CameraModuleAP1302TestAccess(*module).FrameRate(), 30.0);
}

TEST_F(StartupTest, StallSequenceDependsOnTheStallMode) {
    // Counts the SYS_START writes that request a stall change (bit 8); the ISP
    // starts streaming.
    auto run = [&](int stallMode) {
        // Each run starts from a reset ISP with the stall mode poked into bits 7 to 6 of
        // SYS_START.
        Isp().Reset();
        Isp().Poke16(Ap1302Registers::kSysStart, static_cast<std::uint16_t>(stallMode << 6));
        Isp().ClearWrites();
        auto module = MakeModule();
        const std::string log = CaptureLog([&] { module->Initialize(); });
        int requests = 0;
        for (unsigned v : Writes16(Ap1302Registers::kSysStart)) {
            // Bit 8 marks a write that requests a stall change.
            requests += (v & 0x100) ? 1 : 0;
        }
        // Whatever the mode, the stream ends stalled.
        EXPECT_TRUE(Isp().Peek16(Ap1302Registers::kSysStart) & 0x200);
        return std::make_pair(requests, log.find("Force stalling") != std::string::npos);
    };
    EXPECT_EQ(run(0), std::make_pair(3, true));   // off, on, off
    EXPECT_EQ(run(1), std::make_pair(1, false));  // on finds it streaming; off
}

TEST_F(StartupTest, LaneCountAndAssignment) {
    struct Case {
        std::uint32_t laneCount;
        std::uint8_t assignment[4];
        const char* text;
        std::size_t mipiWrites;
    };
    // Count 0 gives an empty list and no 0x2030 write; counts 2 and 4 list that many bytes.
    const Case cases[] = {
        {0, {0, 1, 2, 3}, "INFO: Csi::LaneAssignment         \n", 0},
        {2, {1, 0, 7, 7}, "INFO: Csi::LaneAssignment         1 0 \n", 1},
        {4, {0, 1, 2, 3}, "INFO: Csi::LaneAssignment         0 1 2 3 \n", 1},
        // A count beyond the four assignment bytes lists those four only.
        {5, {3, 2, 1, 0}, "INFO: Csi::LaneAssignment         3 2 1 0 \n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Isp().Reset();
        Isp().ClearWrites();
        csi.LaneCount = c.laneCount;
        // All four assignment bytes go into csi before the module is built.
        std::copy(c.assignment, c.assignment + 4, csi.LaneAssignment);
        auto module = MakeModule();
        const std::string log = CaptureLog([&] { module->Initialize(); });
        EXPECT_NE(log.find(c.text), std::string::npos) << log;
        EXPECT_EQ(Writes16(0x2030).size(), c.mipiWrites);
        if (c.mipiWrites != 0) {
            // The low three bits take the count masked to 7, so 5 reads back as 5.
            EXPECT_EQ(Isp().Peek16(0x2030) & 7, static_cast<int>(c.laneCount & 7));
        }
    }
}

TEST_F(StartupTest, UnexpectedSensorSizeIsOnlyReported) {
    // Only SENSOR_WIDTH differs from what the module expects.
    Isp().Poke16(Ap1302Registers::kSensorWidth, 2592);
    auto module = MakeModule();
    const std::string log = CaptureLog([&] { module->Initialize(); });
    EXPECT_NE(log.find("INFO: IspInitialize unexpected value for SENSOR_WIDTH, expected 2600, got 2592\n"),
              std::string::npos)
        << log;
    // SENSOR_WIDTH_PHY still matches, so one mismatch line appears and the module keeps 2600 as
    // the physical width.
    EXPECT_EQ(log.find("SENSOR_WIDTH_PHY,"), std::string::npos);
    EXPECT_EQ(CameraModuleAP1302TestAccess(*module).PhysicalWidth(), 2600u);
}

TEST_F(StartupTest, FailedUploadEndsInitializeBeforeTheConfiguration) {
    Isp().Poke16(Ap1302Registers::kChipVersion, 0x1234);
    auto module = MakeModule();
    EXPECT_THROW(
        {
            try {
                // The inner catch checks the message and rethrows so EXPECT_THROW also checks the
                // type.
                module->Initialize();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "unknown ISP device");
                throw;
            }
        },
        std::runtime_error);
    CameraModuleAP1302TestAccess access(*module);
    // Size and frame rate keep their construction values and no configuration write was made.
    EXPECT_EQ(access.PhysicalWidth(), 0u);
    EXPECT_EQ(access.FrameRate(), 255.9);
    EXPECT_TRUE(Writes16(0x2020).empty());
}

TEST_F(StartupTest, SecondOpenFindsTheFirmwareRunning) {
    // The first module is dropped right after Initialize; the ISP keeps its running firmware.
    MakeModule()->Initialize();
    Isp().ClearWrites();
    auto second = MakeModule();
    second->Initialize();
    // The loader finds the firmware running and writes no checksum, yet the start-up configuration
    // is written again.
    EXPECT_TRUE(Writes16(Ap1302Registers::kBootdataChecksum).empty()) << "no second upload";
    EXPECT_EQ(Writes16(0x2020), (std::vector<unsigned>{90 * 256}));
}

TEST_F(StartupTest, DestructionWithATestPatternActiveSurvivesAFailingBus) {
    auto module = MakeModule();
    module->Initialize();
    // A test pattern is active when the bus starts failing every transfer.
    module->SetTestPattern(1);
    simcam::Faults faults;
    faults.transferFault = [](const simcam::TransferLogEntry&) { return EIO; };
    node->SetFaults(faults);
    std::string log;
    // The destructor's bus errors are logged as ERROR and not thrown.
    EXPECT_NO_THROW(log = CaptureLog([&] { module.reset(); }));
    EXPECT_NE(log.find("ERROR: ~CameraModuleAP1302 "), std::string::npos) << log;
}

TEST_F(StartupTest, DefaultsComeFromTheIsp) {
    Isp().Poke16(Ap1302Registers::kAwbCtrl, 0x0003);  // AWB mode not automatic
    auto module = MakeModule();
    module->Initialize();
    EXPECT_FALSE(CameraModuleAP1302TestAccess(*module).BalanceWhiteAuto());
}

}  // namespace
