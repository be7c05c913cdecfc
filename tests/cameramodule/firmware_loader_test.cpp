// The ISP firmware loader against the simulated AP1302: lane data rate checks,
// identity and boot-state checks, the chunked upload with the PLL set-up at the
// PLL offset, and the boot-stage and checksum polls.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "SimulatedCamera.h"
#include "cameramodule/CsiPllTable.h"
#include "cameramodule/IspFirmware.h"

namespace {

using simcam::Ap1302Registers;

// Poll limit passed by Load(firmware); StageThatIsNotEchoedTimesOut checks that the failure takes
// at least this long, so the limit is actually waited out.
constexpr std::chrono::milliseconds kShortPoll(50);

// A firmware object with chosen values, for the checks the shipped images pass.
class TestFirmware : public Ap1302Firmware {
public:
    // Fills the image with size bytes of 0x5A; only the checksum, PLL offset and image size are
    // chosen, so each refusal test can set one bad value while the others stay usable.
    TestFirmware(std::uint32_t checksum, std::uint64_t pllOffset, std::size_t size)
        : checksum_(checksum), pllOffset_(pllOffset), image_(size, 0x5A) {}
    std::string GetModelName() const override { return "Test"; }
    std::int64_t GetReservedValue1() const override { return 0; }
    std::string GetBuildDate() const override { return ""; }
    std::int32_t GetReservedValue3() const override { return 0; }
    std::uint32_t GetChecksum() const override { return checksum_; }
    std::uint64_t GetPllOffset() const override { return pllOffset_; }
    std::int64_t GetReservedValue6() const override { return 0; }
    const std::vector<std::uint8_t>& GetImage() const override { return image_; }

private:
    std::uint32_t checksum_;
    std::uint64_t pllOffset_;
    std::vector<std::uint8_t> image_;
};

// Runs load and returns the message of a std::runtime_error, or "(no error)" when load returns, so
// outcomes compare as strings; exceptions of other types pass through to the test.
std::string LoadError(const std::function<void()>& load) {
    try {
        load();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

class FirmwareLoaderTest : public SimulatedCameraTest {
protected:
    // Uses the loader's two-argument form, which in the first test uploads an image with
    // ModelFirmware()'s size and PLL offset.
    std::string Load() {
        IspSensor isp = MakeIspSensor();
        return LoadError([&] { IspFirmware::loadIspFirmware(isp, csi); });
    }
    // Passes the firmware to upload and bounds each poll by kShortPoll, so refusal and timeout
    // cases can use a TestFirmware or a faulty ISP.
    std::string Load(const Ap1302Firmware& firmware) {
        IspSensor isp = MakeIspSensor();
        return LoadError([&] { IspFirmware::loadIspFirmware(isp, csi, firmware, kShortPoll); });
    }
};

TEST_F(FirmwareLoaderTest, UploadsTheModelImageAndSetsThePllsAtThePllOffset) {
    const Ap1302Firmware& firmware = ModelFirmware();
    // These two numbers fix every offset checked below: stages 1 and 2 at 996 and the end stage
    // 0xFFFF at 75988.
    ASSERT_EQ(firmware.GetImage().size(), 75988u);
    ASSERT_EQ(firmware.GetPllOffset(), 996u);

    // The log is kept so the rate and identity lines can be checked; finding no "NOTICE: " at the
    // end shows the driver's rate was used with no user override.
    const std::string log = CaptureLog([&] { EXPECT_EQ(Load(), "(no error)"); });

    EXPECT_TRUE(Isp().FirmwareRunning());
    // After a good upload the checksum register holds the model image's 0x92D0, the value the
    // later tests pass to StartFirmware.
    EXPECT_EQ(Isp().Peek16(Ap1302Registers::kBootdataChecksum), 0x92D0);
    EXPECT_EQ(Isp().BootdataBytes(), firmware.GetImage().size());
    // Stage 1 and 2 bracket the PLL set-up exactly at the PLL offset; 0xFFFF follows the last byte.
    using Stage = std::pair<std::uint16_t, std::size_t>;
    // Each pair holds the stage value and how many bootdata bytes had been sent when that stage
    // was written.
    EXPECT_EQ(Isp().StageWrites(), (std::vector<Stage>{{1, 996}, {2, 996}, {0xFFFF, 75988}}));

    // 800 Mbit/s: the record with the highest rate not above it.
    const CsiPllSetting* pll = FindCsiPllSetting(800.0f);
    ASSERT_NE(pll, nullptr);
    // 0x300000 is 48 * 65536, the 48 MHz reference clock every table record holds, in the form the
    // PLL stage test gives REG_6024.
    EXPECT_EQ(Isp().Peek32(0x6024), 0x300000u);
    EXPECT_EQ(Isp().Peek32(0x602C), pll->pll0Div);
    EXPECT_EQ(Isp().Peek32(0x6038), pll->pll1Div);
    EXPECT_EQ(Isp().Peek32(0x2064), pll->divHinfMipi);
    // 124 is the table's SPI divider 62 shifted left by one into its field; 0x100FF below is the
    // secondary sensor divider every record holds.
    EXPECT_EQ(Isp().Peek32(0x206C), 124u);
    EXPECT_EQ(Isp().Peek32(0x2074), 0x100FFu);
    // The image sits in the bootdata window as sent (last 8 KiB page).
    EXPECT_EQ(Isp().Peek16(0x8000 + (75988 - 2) % 8192), firmware.GetImage()[75986] << 8 | firmware.GetImage()[75987]);

    // 80 and 1200 are the bounds that the lane data rate test refuses rates outside of.
    EXPECT_NE(log.find("INFO: Expected-Lane-Datarate(Mbps): 800\n"), std::string::npos) << log;
    EXPECT_NE(log.find("INFO: Min-Lane-Datarate(Mbps): 80\n"), std::string::npos);
    EXPECT_NE(log.find("INFO: Max-Lane-Datarate(Mbps): 1200\n"), std::string::npos);
    EXPECT_NE(log.find("INFO: CHIP_VERSION_REG:       0x265\n"), std::string::npos);
    EXPECT_NE(log.find("INFO: Csi::SetPll for "), std::string::npos);
    EXPECT_NE(log.find("INFO: Firmware upload time: "), std::string::npos);
    EXPECT_EQ(log.find("NOTICE: "), std::string::npos);
}

// Running firmware keeps the PLLs it was started with. Only when they give the
// lane data rate asked for does the log claim that rate; otherwise it warns.
TEST_F(FirmwareLoaderTest, RunningFirmwareWithTheExpectedChecksumIsLeftAlone) {
    // runningRecord picks the PLL record the firmware was started with; expected must appear in
    // the log and absent must not.
    struct Case {
        std::size_t runningRecord;
        const char* expected;
        const char* absent;
    };
    // The pointer difference gives the index of the driver's record, so the first case runs
    // firmware on exactly the rate asked for.
    const CsiPllSetting* asked = FindCsiPllSetting(800.0f);  // the driver's rate: record 286, 795.429
    ASSERT_NE(asked, nullptr);
    // Records 3 and 0 run at 82.963 and 80 Mbit/s, far from 795.429, so only the warning appears
    // and no Actual line.
    const Case cases[] = {
        {static_cast<std::size_t>(asked - CsiPllTable), "INFO: Actual-Lane-Datarate(Mbps): 795.429\n", "WARNING: "},
        {3, "WARNING: ISP firmware already running at lane datarate 82.963Mbps, not 795.429Mbps",
         "Actual-Lane-Datarate"},
        {0, "WARNING: ISP firmware already running at lane datarate 80Mbps, not 795.429Mbps", "Actual-Lane-Datarate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runningRecord);
        const CsiPllSetting& running = CsiPllTable[c.runningRecord];
        // The registers are set as a finished upload leaves them: reference clock word, PLL_1_DIV
        // and the HINF MIPI divider, which by the PLL table's relations fix the chosen record's
        // lane rate.
        Isp().Poke32(0x6024, 0x300000);
        Isp().Poke32(0x6038, running.pll1Div);
        Isp().Poke32(0x2064, running.divHinfMipi);
        // Started with the model checksum 0x92D0, the ISP looks as if it runs the right firmware,
        // the case the loader skips.
        Isp().StartFirmware(0x92D0);
        // Clearing the write log here limits the next check to the loader's own accesses.
        Isp().ClearWrites();
        const std::string log = CaptureLog([&] { EXPECT_EQ(Load(), "(no error)"); });
        // Skipping means no register write at all, not even the PLL set-up.
        EXPECT_TRUE(Isp().Writes().empty());
        EXPECT_NE(log.find("INFO: ISP firmware already running -- skipping upload\n"), std::string::npos);
        EXPECT_NE(log.find(c.expected), std::string::npos) << log;
        EXPECT_EQ(log.find(c.absent), std::string::npos) << log;
    }
}

// A firmware id alone does not block the upload while the boot stage is 0; the "other firmware
// running" refusal also needs stage 0xFFFF and another checksum.
TEST_F(FirmwareLoaderTest, FirmwareIdWithStageZeroUploadsNormally) {
    Isp().Poke16(Ap1302Registers::kFwId, 0x1234);
    EXPECT_EQ(Load(), "(no error)");
    EXPECT_EQ(Isp().BootdataBytes(), 75988u);
}

TEST_F(FirmwareLoaderTest, RefusesWhatCannotTakeBootdata) {
    struct Case {
        const char* name;
        std::uint16_t chipVersion, manufacturer, fwId, stage, checksum;
        const char* error;
    };
    // Only chip version 0x0265 with manufacturer 6 passes the identity check; stage 0xFFFF without
    // a firmware id, a running firmware with another checksum, or stage 1 from an interrupted
    // upload each need a reset.
    const Case cases[] = {
        {"other chip", 0x0266, 6, 0, 0, 0, "unknown ISP device"},
        {"other maker", 0x0265, 7, 0, 0, 0, "unknown ISP device"},
        {"started without firmware id", 0x0265, 6, 0, 0xFFFF, 0x92D0, "ISP can't receive bootdata -- reset required"},
        {"other firmware running", 0x0265, 6, 0x1234, 0xFFFF, 0x1111, "ISP can't receive bootdata -- reset required"},
        {"upload half done", 0x0265, 6, 0, 1, 0, "ISP can't receive bootdata -- reset required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting between cases keeps one case's poked values and writes out of the next.
        Isp().Reset();
        Isp().Poke16(Ap1302Registers::kChipVersion, c.chipVersion);
        Isp().Poke16(Ap1302Registers::kManufacturerId, c.manufacturer);
        Isp().Poke16(Ap1302Registers::kFwId, c.fwId);
        Isp().Poke16(Ap1302Registers::kBootdataStage, c.stage);
        Isp().Poke16(Ap1302Registers::kBootdataChecksum, c.checksum);
        Isp().ClearWrites();
        EXPECT_EQ(Load(), c.error);
        // Each refusal is decided from reads alone: no write reaches the ISP.
        EXPECT_TRUE(Isp().Writes().empty());
    }
}

TEST_F(FirmwareLoaderTest, AFailedUploadNeedsAReset) {
    // The fault XORs the reported checksum: 0x92D0 ^ 0x0101 = 0x93D1, shown in the message against
    // the expected 0x92d0.
    Isp().faults.checksumXor = 0x0101;
    EXPECT_EQ(Load(ModelFirmware()), "ISP firmware checksum mismatch or timed out: 0x93d1 != 0x92d0");
    Isp().faults = simcam::Ap1302Faults();
    // The ISP reports the wrong firmware running: no second upload without a reset.
    EXPECT_EQ(Load(), "ISP can't receive bootdata -- reset required");
    // After Reset the boot state is cleared and the same call uploads normally.
    Isp().Reset();
    EXPECT_EQ(Load(), "(no error)");
}

TEST_F(FirmwareLoaderTest, StageThatIsNotEchoedTimesOut) {
    // With the stage write not echoed, the loader polls until kShortPoll runs out.
    Isp().faults.stageNoEcho = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Load(ModelFirmware()), "ISP firmware upload boot stage timeout");
    EXPECT_GE(std::chrono::steady_clock::now() - start, kShortPoll);
    // It gave up at the PLL offset, before the rest of the image.
    EXPECT_EQ(Isp().BootdataBytes(), 996u);
    // PLL_0_DIV still 0 shows the PLL set-up after stage 1 never ran.
    EXPECT_EQ(Isp().Peek32(0x602C), 0u);
}

TEST_F(FirmwareLoaderTest, FirmwareWithoutChecksumIsRefusedBeforeTheUpload) {
    // The value is nonzero as 32 bits, but its low 16 bits are zero and it is still refused as
    // ZERO; BootdataBytes 0 shows this happens before any image byte is sent.
    EXPECT_EQ(Load(TestFirmware(0xFFFF0000u, 100, 1000)), "ISP firmware has a checksum of ZERO -- action required!");
    EXPECT_EQ(Isp().BootdataBytes(), 0u);
}

TEST_F(FirmwareLoaderTest, PllOffsetMustLieInsideTheImage) {
    // With a 1000-byte image, offset 0, offset equal to the size and one past it are all refused,
    // so a valid offset lies strictly between 0 and the image size.
    for (std::uint64_t offset : {0, 1000, 5000}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(Load(TestFirmware(0x1234, offset, 1000)), "ISP firmware image has no valid PLL offset");
        EXPECT_EQ(Isp().BootdataBytes(), 0u);
    }
}

TEST_F(FirmwareLoaderTest, LaneDataRateChecksComeBeforeAnyIspAccess) {
    struct Case {
        const char* frequency;  // ISP_LANE_FREQUENCY, null for unset
        const char* datarate;   // ISP_LANE_DATARATE, null for unset
        std::uint64_t driverRate;
        const char* error;
    };
    // Driver rates 1600 and 75 Mbit/s fall outside 80..1200; any ISP_LANE_FREQUENCY, even empty,
    // is refused though ISP_LANE_DATARATE holds a valid 800; "fast" reads as 0; "nan" fails both
    // bounds and gets its own message.
    const Case cases[] = {
        {nullptr, nullptr, 1600000000,
         "Choosen lane datarate is too high (1600.000000Mbps). Supported maximum is 1200.000000Mbps"},
        {nullptr, nullptr, 75000000,
         "Choosen lane datarate is too low (75.000000Mbps). Supported minimum is 80.000000Mbps"},
        {"", "800", 800000000, "ISP_LANE_FREQUENCY is obsolete. Please use ISP_LANE_DATARATE"},
        {"400", nullptr, 800000000, "ISP_LANE_FREQUENCY is obsolete. Please use ISP_LANE_DATARATE"},
        {nullptr, "fast", 800000000,
         "Choosen lane datarate is too low (0.000000Mbps). Supported minimum is 80.000000Mbps"},
        {nullptr, "1200.5", 800000000,
         "Choosen lane datarate is too high (1200.500000Mbps). Supported maximum is 1200.000000Mbps"},
        {nullptr, "nan", 800000000,
         "Unsupported lane datarate (nanMbps). Supported range is 80.000000Mbps..1200.000000Mbps."},
    };
    // One IspSensor serves every case, since no case may reach the bus.
    IspSensor isp = MakeIspSensor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Both variables are cleared first so a value set by an earlier case cannot leak into this
        // one.
        unsetenv("ISP_LANE_FREQUENCY");
        unsetenv("ISP_LANE_DATARATE");
        if (c.frequency != nullptr) {
            setenv("ISP_LANE_FREQUENCY", c.frequency, 1);
        }
        if (c.datarate != nullptr) {
            setenv("ISP_LANE_DATARATE", c.datarate, 1);
        }
        csi.LaneDataRate = c.driverRate;
        node->ClearTransfers();
        EXPECT_EQ(LoadError([&] { IspFirmware::loadIspFirmware(isp, csi); }), c.error);
        // An empty transfer log on the node shows the rate is checked before any bus access.
        EXPECT_TRUE(node->Transfers().empty());
    }
}

TEST_F(FirmwareLoaderTest, UserSuppliedRateReplacesTheDriversAndIsReported) {
    // The value carries trailing text; the loader reads 82.96 from it and uses that instead of the
    // driver's 1600 Mbit/s, which alone would be refused as too high.
    setenv("ISP_LANE_DATARATE", "82.96 Mbps", 1);
    csi.LaneDataRate = 1600000000;   // would be too high
    Isp().laneDatarateMbps = 82.96;  // the link's real rate, which the ISP's PLLs must fit
    const std::string log = CaptureLog([&] { EXPECT_EQ(Load(), "(no error)"); });
    // 82.96 selects table record 2, as the lookup test also shows, so PLL_1_DIV comes from that
    // record.
    EXPECT_EQ(Isp().Peek32(0x6038), CsiPllTable[2].pll1Div);
    EXPECT_NE(log.find("NOTICE: UserSupplied-Lane-Datarate(Mbps): 82.96\n"), std::string::npos) << log;
    EXPECT_NE(log.find("NOTICE: Actual-Lane-Datarate(Mbps): 82\n"), std::string::npos);
}

TEST(UploadChunks, ShippedImagesSplitAtPageBoundariesAndThePllOffset) {
    using Chunks = std::vector<std::pair<std::uint64_t, std::uint64_t>>;  // {length, offset}
    // Reduces each chunk to a {length, offset} pair so whole lists compare with EXPECT_EQ.
    auto lengths = [](std::uint64_t size, std::uint64_t pll) {
        Chunks out;
        for (const auto& c : IspFirmware::BuildUploadChunks(size, pll)) {
            out.emplace_back(c.length, c.offset);
        }
        return out;
    };
    // 996 + 7196 = 8192 fills page 0 with a split at the PLL offset; pages 1 to 8 are full, and
    // 75988 - 9 * 8192 = 2260 is the tail.
    Chunks brixmo = {{996, 0}, {7196, 996}};
    for (std::uint64_t page = 1; page <= 8; ++page) {
        brixmo.emplace_back(8192, page * 8192);
    }
    brixmo.emplace_back(2260, 9 * 8192);
    EXPECT_EQ(lengths(75988, 996), brixmo);

    // 1016 + 7176 = 8192 again; pages 1 to 7 are full, and 73508 - 8 * 8192 = 7972 remain.
    Chunks plomvex = {{1016, 0}, {7176, 1016}};
    for (std::uint64_t page = 1; page <= 7; ++page) {
        plomvex.emplace_back(8192, page * 8192);
    }
    plomvex.emplace_back(7972, 8 * 8192);
    EXPECT_EQ(lengths(73508, 1016), plomvex);

    // A PLL offset past the first page still gets a chunk of its own.
    const auto chunks = IspFirmware::BuildUploadChunks(20000, 10000);
    // next holds the offset the following chunk must start at, so the chunks must be contiguous
    // from 0.
    std::uint64_t next = 0;
    for (const auto& c : chunks) {
        EXPECT_EQ(c.offset, next);
        // First and last byte lie in the same 8192-byte page: a chunk at 8192 of length 1808 ends
        // at 9999, both in page 1.
        EXPECT_EQ(c.offset / 8192, (c.offset + c.length - 1) / 8192);
        // No chunk may start before 10000 and end after it.
        EXPECT_FALSE(c.offset < 10000 && c.offset + c.length > 10000);
        next += c.length;
    }
    // Together the chunks cover all 20000 bytes exactly once.
    EXPECT_EQ(next, 20000u);
}

}  // namespace
