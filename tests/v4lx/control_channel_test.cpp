// Driver queries and the register-transfer bridge against a simulated node.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcm/LogStream.h"
#include "simcam/Simcam.h"
#include "v4lx/DriverQueries.h"
#include "v4lx/HalvikCameraDriverBridge.h"

namespace {

// Each test runs against one simulated camera at /dev/video0, with the module log quieted to
// console level 2. Tests that check log text raise the level themselves, and TearDown restores the
// saved settings.
class ControlChannel : public ::testing::Test {
protected:
    void SetUp() override {
        simcam::RemoveAllNodes();
        node_ = simcam::AddCamera("Brixmo", "/dev/video0");
        saved_ = GetMcmLogSettings();
        McmLogSettings quiet;
        quiet.consoleLevel = 2;
        SetMcmLogSettingsForTesting(quiet);
    }
    // The open-descriptor count must be zero at the end, so a descriptor left open by a bridge or
    // a query fails the test that leaked it.
    void TearDown() override {
        SetMcmLogSettingsForTesting(saved_);
        simcam::RemoveAllNodes();
        EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
    }

    // Holds the node's lock for the whole change, so a change to several fields is applied
    // together.
    void Configure(const std::function<void(simcam::NodeConfig&)>& change) {
        auto lock = node_->Locked();
        change(node_->config);
    }

    // Turns a thrown runtime_error into its message so tests can compare texts. "(no exception)"
    // marks success; exceptions of any other type still escape to the test.
    std::string Failure(const std::function<void()>& op) {
        try {
            op();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no exception)";
    }

    std::shared_ptr<simcam::Node> node_;

private:
    McmLogSettings saved_;
};

// A 256-byte write, a 256-byte read and a zero-length read each reach the driver, giving three
// transfers. The bridge itself refuses 257 bytes, so the count stays at three.
TEST_F(ControlChannel, TransfersUpTo256Bytes) {
    HalvikCameraDriverBridge bridge("/dev/video0");
    // The buffer holds 257 bytes so the oversized write points at real data; the readback compares
    // only the first 256.
    std::vector<std::uint8_t> data(257);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i);
    }
    bridge.lock();
    EXPECT_EQ(bridge.write(0x2000, data.data(), 256), 0);
    std::vector<std::uint8_t> back(256);
    bridge.read(0x2000, back.data(), 256);
    EXPECT_EQ(back, std::vector<std::uint8_t>(data.begin(), data.begin() + 256));
    bridge.read(0x2000, back.data(), 0);
    EXPECT_EQ(node_->Transfers().size(), 3u);

    EXPECT_EQ(Failure([&] { bridge.write(0x2000, data.data(), 257); }), "Illegal transfer size requested");
    EXPECT_EQ(Failure([&] { bridge.read(0x2000, back.data(), 257); }), "Illegal transfer size requested");
    EXPECT_EQ(node_->Transfers().size(), 3u);  // nothing reached the driver
    bridge.unlock();
}

// Faults are set one at a time. A read short by 3 of 8 requested bytes reports 5 received and
// leaves the caller's buffer as it was. An errno from the transfer shows up as the same ioctl
// failure text for writes and reads.
TEST_F(ControlChannel, TransferFailures) {
    HalvikCameraDriverBridge bridge("/dev/video0");
    std::uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    simcam::Faults f;
    f.shortReadBy = 3;
    node_->SetFaults(f);
    EXPECT_EQ(Failure([&] { bridge.read(0x2000, buffer, 8); }),
              "read(): receive() failed: Read incomplete - requested bytes (8) != received bytes (5)");
    EXPECT_EQ(buffer[0], 1);  // untouched

    f = {};
    f.transferFault = [](const simcam::TransferLogEntry&) { return EIO; };
    node_->SetFaults(f);
    EXPECT_EQ(Failure([&] { bridge.write(0x2000, buffer, 8); }), "send(): ioctl() failed: Input/output error");
    EXPECT_EQ(Failure([&] { bridge.read(0x2000, buffer, 8); }), "send(): ioctl() failed: Input/output error");

    // Clearing f first makes the vanished node the only fault. It fails with "No such device", and
    // once the fault is cleared the same bridge writes again without being reopened.
    f = {};
    f.vanished = true;
    node_->SetFaults(f);
    EXPECT_EQ(Failure([&] { bridge.read(0x2000, buffer, 8); }), "send(): ioctl() failed: No such device");
    f.vanished = false;
    node_->SetFaults(f);
    bridge.write(0x2000, buffer, 8);  // usable again at once
}

TEST_F(ControlChannel, OpenFailureIsBadFd) {
    simcam::Faults f;
    f.openErrno = EACCES;
    node_->SetFaults(f);
    // Default log settings replace SetUp's quiet ones so the ERROR line from the refused open
    // reaches the captured stderr.
    McmLogSettings s;
    SetMcmLogSettingsForTesting(s);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Failure([] { HalvikCameraDriverBridge bridge("/dev/video0"); }), "Bad FD.");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("] ERROR: Could not open device /dev/video0: Permission denied\n"), std::string::npos) << out;
}

// version keeps the major in the upper 16 bits and the minor in the lower: 0x00010007 is 1.7,
// 0x00020000 is 2.0.
struct VersionCase {
    std::uint32_t version;
    int error;  // errno of the interface-version control
    bool good;
    const char* line;  // expected module-log text (console level 7), "" for none
};

// Version 1.7 passes and 2.0 fails. A refused version control also fails the check: ENOTTY is
// logged without the WARNING tag, while EIO is logged with it.
TEST_F(ControlChannel, DriverVersionCheck) {
    const VersionCase cases[] = {
        {0x00010007, 0, true, ""},
        {0x00020000, 0, false,
         "WARNING: DriverVersionIsGood: Halvik Interface version mismatch: expected: 1.0, got 2.0\n"},
        {0x00010000, ENOTTY, false,
         "GetDriverInterfaceVersion: ioctl(VIDIOC_G_EXT_CTRLS, V4L2_CID_HALVIK_INTERFACE_VERSION) failed: "
         "Inappropriate ioctl for device\n"},
        {0x00010000, EIO, false,
         "WARNING: GetDriverInterfaceVersion: ioctl(VIDIOC_G_EXT_CTRLS, V4L2_CID_HALVIK_INTERFACE_VERSION) failed: "
         "Input/output error\n"},
    };
    for (const VersionCase& c : cases) {
        // The version, the faults and the log level are set again in every case, since the node
        // and the settings carry over from one case to the next.
        Configure([&](simcam::NodeConfig& n) { n.driverInterfaceVersion = c.version; });
        simcam::Faults f;
        f.interfaceVersionErrno = c.error;
        node_->SetFaults(f);
        McmLogSettings s;
        s.consoleLevel = 7;
        SetMcmLogSettingsForTesting(s);
        const int fd = open("/dev/video0", O_RDWR);
        ASSERT_GE(fd, 0);
        testing::internal::CaptureStderr();
        const std::string failure = Failure([&] { V4lX::CheckDriverVersion(fd); });
        const std::string out = testing::internal::GetCapturedStderr();
        close(fd);
        EXPECT_EQ(failure, c.good ? "(no exception)" : "CheckDriverVersion(): Halvik driver version check failed");
        if (*c.line == '\0') {
            EXPECT_EQ(out, "");
        } else {
            // Lines are matched on the text after the bracketed twelve-space field the log writes
            // before each message; an empty expected line means the check writes nothing.
            EXPECT_NE(out.find(std::string("[            ] ") + c.line), std::string::npos) << out;
        }
    }
}

struct CsiCase {
    std::uint64_t frequency;
    std::uint8_t lanes;
    int error;
    bool ok;
    mcm::CsiConfiguration expected;
};

// LaneDataRate is twice the link frequency (400000000 gives 800000000), and lanes are numbered 1
// to n with the rest 0. A count of 5 or 0 fails but still leaves rate and count written; a refused
// query writes nothing.
TEST_F(ControlChannel, CsiInformation) {
    const CsiCase cases[] = {
        {400000000, 2, 0, true, {800000000, 2, {1, 2, 0, 0}}},
        {200000000, 4, 0, true, {400000000, 4, {1, 2, 3, 4}}},
        {400000000, 5, 0, false, {800000000, 5, {0, 0, 0, 0}}},  // stored before the check
        {400000000, 0, 0, false, {800000000, 0, {0, 0, 0, 0}}},
        {400000000, 2, EIO, false, {0, 0, {0, 0, 0, 0}}},  // untouched
    };
    for (const CsiCase& c : cases) {
        Configure([&](simcam::NodeConfig& n) {
            n.linkFrequency = c.frequency;
            n.laneCount = c.lanes;
        });
        simcam::Faults f;
        f.csiInfoErrno = c.error;
        node_->SetFaults(f);
        const int fd = open("/dev/video0", O_RDWR);
        ASSERT_GE(fd, 0);
        // The expected zeros of the EIO case are what csi holds when the query writes nothing into
        // it.
        mcm::CsiConfiguration csi;
        EXPECT_EQ(V4lX::GetDriverCsiInformation(fd, &csi), c.ok);
        close(fd);
        EXPECT_EQ(csi.LaneDataRate, c.expected.LaneDataRate);
        EXPECT_EQ(csi.LaneCount, c.expected.LaneCount);
        EXPECT_EQ(std::vector<std::uint8_t>(csi.LaneAssignment, csi.LaneAssignment + 4),
                  std::vector<std::uint8_t>(c.expected.LaneAssignment, c.expected.LaneAssignment + 4));
    }
}

struct QueryFailureCase {
    const char* name;
    std::function<void(simcam::NodeConfig&, simcam::Faults&)> change;
    std::function<bool(int)> query;  // the query on an open read-write descriptor
    const char* line;                // expected module-log text (console level 7)
};

// Each refusal or wrong answer makes the query return false and leaves a WARNING line; a wrong
// magic is printed in decimal.
TEST_F(ControlChannel, FailedQueriesAreWarnings) {
    const auto deviceInfo = [](int fd) {
        V4lX::DeviceInformationRecord record{};
        return V4lX::GetDriverDeviceInformation(fd, &record);
    };
    const auto csiInfo = [](int fd) {
        mcm::CsiConfiguration csi;
        return V4lX::GetDriverCsiInformation(fd, &csi);
    };
    const QueryFailureCase cases[] = {
        {"device information refused", [](auto&, auto& f) { f.deviceInfoErrno = EIO; }, deviceInfo,
         "WARNING: GetDriverDeviceInformation: ioctl(VIDIOC_G_EXT_CTRLS, V4L2_CID_HALVIK_DEVICE_INFORMATION) failed: "
         "Input/output error\n"},
        {"device information with a wrong magic", [](auto& n, auto&) { n.magic = 0x12345678; }, deviceInfo,
         "WARNING: GetDriverDeviceInformation: ioctl(VIDIOC_G_EXT_CTRLS, V4L2_CID_HALVIK_DEVICE_INFORMATION) returned "
         "unexpected magic: 305419896\n"},
        {"CSI information refused", [](auto&, auto& f) { f.csiInfoErrno = EIO; }, csiInfo,
         "WARNING: GetDriverCsiInformation: ioctl(VIDIOC_G_EXT_CTRLS, V4L2_CID_HALVIK_CSI_INFORMATION) failed: "
         "Input/output error\n"},
    };
    for (const QueryFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        simcam::Faults f;
        // change fills both the configuration, under the node's lock, and the local faults, which
        // SetFaults applies afterwards.
        Configure([&](simcam::NodeConfig& n) { c.change(n, f); });
        node_->SetFaults(f);
        McmLogSettings s;
        s.consoleLevel = 7;
        SetMcmLogSettingsForTesting(s);
        const int fd = open("/dev/video0", O_RDWR);
        ASSERT_GE(fd, 0);
        testing::internal::CaptureStderr();
        const bool answered = c.query(fd);
        const std::string out = testing::internal::GetCapturedStderr();
        close(fd);
        EXPECT_FALSE(answered);
        EXPECT_NE(out.find(std::string("[            ] ") + c.line), std::string::npos) << out;
    }
}

// GetDeviceInfo opens the path itself. It returns 1 and fills the record on a good node, and
// returns 0 for a wrong magic, for interface major version 2, or for a path with no node.
TEST_F(ControlChannel, DeviceInfoNeedsGoodVersionAndMagic) {
    V4lX::DeviceInformationRecord record{};
    EXPECT_EQ(V4lX::GetDeviceInfo("/dev/video0", &record), 1u);
    EXPECT_STREQ(record.modelName, "Brixmo");

    Configure([](simcam::NodeConfig& n) { n.magic = 0x12345678; });
    EXPECT_EQ(V4lX::GetDeviceInfo("/dev/video0", &record), 0u);

    Configure([](simcam::NodeConfig& n) {
        n.magic = 0x050991B0;
        n.driverInterfaceVersion = 0x00020000;
    });
    // Clearing the record first shows that the failed version check leaves the record unwritten,
    // not merely unchanged from the earlier call.
    record = {};
    EXPECT_EQ(V4lX::GetDeviceInfo("/dev/video0", &record), 0u);
    EXPECT_EQ(record.magic, 0u);  // not filled after a failed version check

    EXPECT_EQ(V4lX::GetDeviceInfo("/dev/video9", &record), 0u);
}

}  // namespace
