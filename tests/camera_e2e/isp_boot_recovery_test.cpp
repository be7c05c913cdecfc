// Opening a camera whose ISP an earlier open left part-way through a boot: the
// open resets the module once, waits until the module answers again and uploads
// again; what still fails after that one reset fails the open.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "camera_e2e/V4lDeviceFixture.h"
#include "mcm/LogStream.h"
#include "simcam/Ap1302Model.h"
#include "simcam/Simcam.h"
#include "support/ScopedIspWaitLimits.h"
#include "v4lx/Device.h"
#include "v4lx/V4lTrace.h"

namespace {

constexpr std::uint16_t kExpectedChecksum = 0x92D0;  // the Brixmo image's
constexpr std::uint16_t kOtherChecksum = 0x1234;
// How long the open waits for the module after its reset, here; the module of the
// slow case takes a tenth of it to come back, the silent one for ever.
constexpr std::chrono::milliseconds kModuleResetWait(500);
constexpr std::chrono::milliseconds kSlowModule(50);
constexpr std::chrono::hours kSilentModule(1);

simcam::Ap1302Model& IspOf(simcam::Node& node) {
    return dynamic_cast<simcam::Ap1302Model&>(node.mcm.Isp());
}

// An ISP that the module's reset does not reach.
class IspDeafToReset : public simcam::Ap1302Model {
public:
    using simcam::Ap1302Model::Ap1302Model;
    void Reset() override {}
};

struct BootState {
    const char* name;
    std::function<void(simcam::Node&)> arrange;
    const char* error;  // the reason the open fails with, null when it succeeds
    int resets;         // module resets the open makes
    bool uploads;       // the open uploads the image (once: the boot-stage record restarts with each upload)
};

void PrintTo(const BootState& state, std::ostream* os) {
    *os << state.name;
}

class IspBootRecovery : public V4lDeviceFixture, public ::testing::WithParamInterface<BootState> {
protected:
    simcam::Ap1302Model& Isp() { return IspOf(*node_); }

private:
    ScopedIspWaitLimits resetWait_{{IspWaitLimits().ispIdle, kModuleResetWait}};
};

TEST_P(IspBootRecovery, OpenResetsAnIspLeftPartWayOnceAndUploadsAgain) {
    const BootState& c = GetParam();
    {
        auto lock = node_->Locked();
        c.arrange(*node_);
    }
    ::testing::internal::CaptureStderr();
    const uint32_t status = device_->Open(info_);
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(node_->mcm.ResetCount(), c.resets);
    auto lock = node_->Locked();
    using Stage = std::pair<std::uint16_t, std::size_t>;
    const std::vector<Stage> oneUpload{{1, 996}, {2, 996}, {0xFFFF, 75988}};
    EXPECT_EQ(Isp().StageWrites(), c.uploads ? oneUpload : std::vector<Stage>{});
    if (c.error == nullptr) {
        EXPECT_EQ(status, 0u) << log;
        EXPECT_TRUE(Isp().FirmwareRunning());
        EXPECT_EQ(Isp().Peek16(simcam::Ap1302Registers::kBootdataChecksum), kExpectedChecksum);
    } else {
        EXPECT_EQ(status, 4u);
        EXPECT_NE(log.find(std::string("WARNING: Problem using McmDevice: ") + c.error + "\n"), std::string::npos)
            << log;
    }
    lock.unlock();
    EXPECT_EQ(device_->Close(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    LeftOverStates, IspBootRecovery,
    ::testing::Values(
        // Nothing to recover from, or nothing a reset mends: no reset.
        BootState{"PowerOn", [](simcam::Node&) {}, nullptr, 0, true},
        BootState{"ExpectedFirmwareRunning", [](simcam::Node& n) { IspOf(n).StartFirmware(kExpectedChecksum); },
                  nullptr, 0, false},
        BootState{"OtherChip", [](simcam::Node& n) { IspOf(n).Poke16(simcam::Ap1302Registers::kChipVersion, 0x0266); },
                  "unknown ISP device", 0, false},
        // What a failed checksum poll leaves behind, and an upload cut short after the PLL set-up.
        BootState{"ChecksumFailedBefore", [](simcam::Node& n) { IspOf(n).StartFirmware(kOtherChecksum); }, nullptr, 1,
                  true},
        BootState{"UploadCutShort",
                  [](simcam::Node& n) { IspOf(n).Poke16(simcam::Ap1302Registers::kBootdataStage, 2); }, nullptr, 1,
                  true},
        // One reset and one more upload, then the open fails with what that upload met.
        BootState{"ChecksumFailsAgain",
                  [](simcam::Node& n) {
                      auto& isp = IspOf(n);
                      isp.StartFirmware(kOtherChecksum);
                      isp.faults.checksumXor = 0x0101;
                  },
                  "ISP firmware checksum mismatch or timed out: 0x93d1 != 0x92d0", 1, true},
        // A module that takes a while to come back from its reset: the upload waits for it.
        BootState{"ModuleSlowAfterReset",
                  [](simcam::Node& n) {
                      IspOf(n).Poke16(simcam::Ap1302Registers::kBootdataStage, 2);
                      n.mcm.SetResetRecovery(kSlowModule);
                  },
                  nullptr, 1, true},
        BootState{"ModuleSilentAfterReset",
                  [](simcam::Node& n) {
                      IspOf(n).Poke16(simcam::Ap1302Registers::kBootdataStage, 2);
                      n.mcm.SetResetRecovery(kSilentModule);
                  },
                  "Camera module did not answer within 0.5 s of its reset: send(): ioctl() failed: Input/output error",
                  1, false},
        BootState{"ResetDoesNotReachTheIsp",
                  [](simcam::Node& n) {
                      auto isp = std::make_unique<IspDeafToReset>("Brixmo");
                      isp->StartFirmware(kOtherChecksum);
                      n.mcm.SetIsp(std::move(isp));
                  },
                  "ISP can't receive bootdata -- reset required", 1, false}),
    [](const ::testing::TestParamInfo<BootState>& info) { return info.param.name; });

}  // namespace
