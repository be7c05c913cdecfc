// Opening a camera with V4lX::Device over simulated capture nodes: the failures
// before the camera module exists, what each leaves behind, and the device's
// life without an open.
#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "camera_e2e/V4lDeviceFixture.h"
#include "mcm/LogStream.h"
#include "simcam/Ap1302Model.h"
#include "simcam/Simcam.h"
#include "v4lx/Device.h"
#include "v4lx/StreamGrabber.h"
#include "v4lx/V4lTrace.h"

namespace {

class CameraOpen : public V4lDeviceFixture {};

// One row per way the open can fail: arrange changes the node before the open, error is the text
// that must follow "WARNING: Problem using McmDevice: " up to a newline, and reachesTheChannel
// says whether the node logs any register transfer.
struct OpenFailure {
    const char* name;
    std::function<void(simcam::Node&)> arrange;
    const char* error;       // the exception text in the WARNING line
    bool reachesTheChannel;  // register transfers happened
};

// CameraOpen run once for each OpenFailure row given to INSTANTIATE_TEST_SUITE_P below.
class CameraOpenFailure : public CameraOpen, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(CameraOpenFailure, ReturnsFourWithTheReasonLoggedAndNothingLeftOpen) {
    const OpenFailure& c = GetParam();
    {
        // The row changes config or faults only while holding the node's lock, and the lock is
        // released before the open starts.
        auto lock = node_->Locked();
        c.arrange(*node_);
    }
    // Clearing the log first means the transfer check below sees only what this Open did.
    node_->ClearTransfers();
    ::testing::internal::CaptureStderr();
    const uint32_t status = device_->Open(info_);
    const std::string log = ::testing::internal::GetCapturedStderr();

    // Every row fails with 4, while the successful opens further down answer 0.
    EXPECT_EQ(status, 4u);
    EXPECT_NE(log.find(std::string("WARNING: Problem using McmDevice: ") + c.error + "\n"), std::string::npos) << log;
    EXPECT_EQ(device_->GetCameraModule(), nullptr);
    // The lane, descriptor and driver-version rows must leave the transfer log empty, whereas the
    // two module rows fail only after transfers took place.
    EXPECT_EQ(!node_->Transfers().empty(), c.reachesTheChannel);
    // Whatever descriptor the open used is closed again by the time it returns.
    EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
    // Close after a failed open still answers 0.
    EXPECT_EQ(device_->Close(), 0u);
}

// gtest uses each row's name as the test name. Zero lanes, five lanes and an unreadable CSI info
// all produce the same device-tree message, so five counts as missing just as zero does.
INSTANTIATE_TEST_SUITE_P(
    Steps, CameraOpenFailure,
    ::testing::Values(
        OpenFailure{"NoLanes", [](simcam::Node& n) { n.config.laneCount = 0; },
                    "Missing lane frequency setting in device-tree", false},
        OpenFailure{"FiveLanes", [](simcam::Node& n) { n.config.laneCount = 5; },
                    "Missing lane frequency setting in device-tree", false},
        OpenFailure{"CsiUnreadable", [](simcam::Node& n) { n.faults.csiInfoErrno = EIO; },
                    "Missing lane frequency setting in device-tree", false},
        OpenFailure{"NodeGone", [](simcam::Node& n) { n.faults.vanished = true; }, "Bad FD.", false},
        OpenFailure{"NotOpenable", [](simcam::Node& n) { n.faults.openErrno = EACCES; }, "Bad FD.", false},
        OpenFailure{"DriverVersion2", [](simcam::Node& n) { n.config.driverInterfaceVersion = 0x00020000; },
                    "CheckDriverVersion(): Halvik driver version check failed", false},
        OpenFailure{"DriverVersionUnreadable", [](simcam::Node& n) { n.faults.interfaceVersionErrno = EIO; },
                    "CheckDriverVersion(): Halvik driver version check failed", false},
        OpenFailure{"ModuleInterface15", [](simcam::Node& n) { n.mcm.SetInterfaceVersion(1, 5); },
                    "XOLM version mismatch, expected 2.0, connected: 1.5", true},
        OpenFailure{
            "MicrocontrollerSilent",
            [](simcam::Node& n) { n.faults.transferFault = [](const simcam::TransferLogEntry&) { return EIO; }; },
            "send(): ioctl() failed: Input/output error", true}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return info.param.name; });

// The missing lane setting is also logged as an ERROR, and it must appear in the log earlier than
// the WARNING that the open prints.
TEST_F(CameraOpen, NoLanesLogsTheMissingSettingAsAnError) {
    {
        auto lock = node_->Locked();
        node_->config.laneCount = 0;
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(device_->Open(info_), 4u);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const auto error = log.find("ERROR: Missing lane frequency setting in device-tree\n");
    const auto warning = log.find("WARNING: Problem using McmDevice:");
    ASSERT_NE(error, std::string::npos) << log;
    EXPECT_LT(error, warning);
}

// A device that was never opened has no module, answers 0 to any number of Close calls, still
// hands out its grabber, and accepts Destroy(nullptr).
TEST_F(CameraOpen, DeviceThatNeverOpenedClosesAndOffersItsGrabber) {
    EXPECT_EQ(device_->GetCameraModule(), nullptr);
    EXPECT_EQ(device_->Close(), 0u);
    EXPECT_EQ(device_->Close(), 0u);
    V4lX::StreamGrabber* grabber = nullptr;
    EXPECT_EQ(device_->GetStreamGrabber(&grabber), 0u);
    ASSERT_NE(grabber, nullptr);
    // The out-parameter getter and the returning getter yield the same grabber object.
    EXPECT_EQ(static_cast<IStreamGrabber*>(grabber), device_->GetStreamGrabber());
    // The grabber learns the node's path only from a successful open.
    EXPECT_EQ(grabber->GetDevicePath(), "");
    V4lX::Device::Destroy(nullptr);
}

// Counts OnSurpriseRemoval calls, so the tests can see whether a module event reached the device's
// current listener.
struct CountingListener : V4lX::Device::ISurpriseRemoval {
    int calls = 0;
    void OnSurpriseRemoval() override { ++calls; }
};

TEST_F(CameraOpen, OpenCameraHoldsItsModuleAndChannelUntilClose) {
    CountingListener listener;
    device_->SetSurpriseRemovalListener(&listener);
    // The listener is set before the open; after a successful open the module's events come back
    // to it through the device.
    ASSERT_EQ(device_->Open(info_), 0u);
    ICameraModule* module = device_->GetCameraModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(device_->GetStreamGrabber()->GetDevicePath(), kPath);
    // While the camera is open, exactly one descriptor is open, and Close releases it.
    EXPECT_EQ(simcam::OpenDescriptorCount(), 1u);  // the control channel's own descriptor

    // A device reset reaches the listener through the module's event callback.
    const int resets = node_->mcm.ResetCount();
    // The reset must reach the simulated microcontroller once and, through the callback, the
    // listener once.
    module->DeviceReset();
    EXPECT_EQ(node_->mcm.ResetCount(), resets + 1);
    EXPECT_EQ(listener.calls, 1);

    EXPECT_EQ(device_->Close(), 0u);
    EXPECT_EQ(device_->GetCameraModule(), nullptr);
    EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
}

// Opening with the transfer limits the microcontroller advertises: every transfer
// stays within them, no write touches a read-only register, and nothing is refused.
TEST_F(CameraOpen, OpenKeepsToWhatTheMicrocontrollerTakes) {
    struct Limits {
        std::uint32_t maxWrite, maxRead;
    };
    // Each pair of limits gets a fresh open, reset and close, so the transfers of both steps are
    // measured under that pair.
    for (const Limits& limits : {Limits{256, 256}, Limits{64, 32}, Limits{8, 8}}) {
        SCOPED_TRACE(::testing::Message() << "limits " << limits.maxWrite << "/" << limits.maxRead);
        node_->mcm.SetTransferLimits(limits.maxWrite, limits.maxRead);
        node_->ClearTransfers();
        ASSERT_EQ(device_->Open(info_), 0u);
        device_->GetCameraModule()->DeviceReset();
        EXPECT_EQ(device_->Close(), 0u);
        // These track the longest write and the longest read. For example, under the 64/32 pair a
        // single 40-byte read fails the read check even though it is under the write limit.
        std::size_t longestWrite = 0, longestRead = 0;
        for (const simcam::TransferLogEntry& t : node_->Transfers()) {
            // A transfer the microcontroller refused ends the test at once and names its address
            // and length.
            ASSERT_EQ(t.error, 0) << std::hex << "transfer at 0x" << t.address << " of " << std::dec << t.length;
            std::size_t& longest = t.kind == simcam::TransferLogEntry::kWrite ? longestWrite : longestRead;
            longest = std::max<std::size_t>(longest, t.length);
        }
        EXPECT_LE(longestWrite, limits.maxWrite);
        EXPECT_LE(longestRead, limits.maxRead);
    }
}

// Unlike the OpenFailure rows, a firmware checksum fault makes Open answer 4 yet keep its module,
// and Close releases both that module and its descriptor.
TEST_F(CameraOpen, FailedInitialisationKeepsTheModuleUntilClose) {
    {
        auto lock = node_->Locked();
        // The cast reaches the AP1302 model's faults; if the ISP is some other model, the ASSERT
        // ends the test.
        auto* isp = dynamic_cast<simcam::Ap1302Model*>(&node_->mcm.Isp());
        ASSERT_NE(isp, nullptr);
        isp->faults.checksumXor = 0x5A5A;  // the started firmware reports a wrong checksum
    }
    CountingListener listener;
    device_->SetSurpriseRemovalListener(&listener);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(device_->Open(info_), 4u);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("WARNING: Problem using McmDevice: "), std::string::npos) << log;
    ICameraModule* module = device_->GetCameraModule();
    ASSERT_NE(module, nullptr);
    // Never registered as the module's callback: a reset reports nothing.
    module->DeviceReset();
    EXPECT_EQ(listener.calls, 0);
    EXPECT_EQ(device_->Close(), 0u);
    EXPECT_EQ(device_->GetCameraModule(), nullptr);
    EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
}

// OnModuleEvent calls only the listener set most recently: with none set it does nothing, and
// replacing a listener stops events to the old one, so first counts 1 and second counts 2.
TEST_F(CameraOpen, ModuleEventsReachOnlyTheCurrentListener) {
    CountingListener first, second;
    device_->OnModuleEvent();  // no listener: nothing happens
    device_->SetSurpriseRemovalListener(&first);
    device_->OnModuleEvent();
    device_->SetSurpriseRemovalListener(&second);
    device_->OnModuleEvent();
    device_->OnModuleEvent();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 2);
}

}  // namespace
