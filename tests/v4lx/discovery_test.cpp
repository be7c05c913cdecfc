// Camera discovery over simulated capture nodes (this executable is the Brixmo
// deliverable's model).
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcm/LogStream.h"
#include "simcam/Simcam.h"
#include "v4lx/Enumerator.h"
#include "v4lx/V4lTrace.h"

namespace {

// Records a copy of each reported device in report order, then runs onDevice, so a throwing
// onDevice still leaves its device recorded.
struct Collector : V4lX::Enumerator::Callee {
    std::vector<V4lX::DeviceDiscoveryInfo> found;
    std::function<void()> onDevice;
    void OnDevice(const V4lX::DeviceDiscoveryInfo* info) override {
        found.push_back(*info);
        if (onDevice) {
            onDevice();
        }
    }
};

class Discovery : public ::testing::Test {
protected:
    // Log and trace settings are saved here and restored in TearDown, so one test's settings do
    // not reach the next.
    void SetUp() override {
        simcam::RemoveAllNodes();
        savedLog_ = GetMcmLogSettings();
        savedTrace_ = V4lX::GetTraceSettings();
        McmLogSettings quiet;
        quiet.consoleLevel = 2;
        SetMcmLogSettingsForTesting(quiet);
        V4lX::SetTraceSettingsForTesting({0xFFFFFFFFu, 0});
    }
    void TearDown() override {
        SetMcmLogSettingsForTesting(savedLog_);
        V4lX::SetTraceSettingsForTesting(savedTrace_);
        simcam::RemoveAllNodes();
        EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
    }

    static std::vector<std::string> Paths(const Collector& c) {
        std::vector<std::string> paths;
        for (const auto& info : c.found) {
            paths.push_back(info.devicePath);
        }
        return paths;
    }

private:
    McmLogSettings savedLog_;
    V4lX::TraceSettings savedTrace_;
};

// Only nodes with a matching model name are reported, in listing order: "/dev/video10" comes
// before "/dev/video2" as text. Every identity field of the fully described node comes through
// unchanged.
TEST_F(Discovery, ReportsMatchingNodesInListingOrderWithTheirTexts) {
    simcam::NodeConfig config;
    config.path = "/dev/video2";
    config.gencpVersion = 0x00010002;
    config.identity = {"Trelk", "Brixmo", "XOLM", "2.4", "info text", "SN-2", "left eye"};
    simcam::AddNode(config);
    simcam::AddCamera("Plomvex", "/dev/video1");
    simcam::AddCamera("Brixmo", "/dev/video10");

    Collector c;
    V4lX::Enumerator::Discover(&c);
    ASSERT_EQ(Paths(c), (std::vector<std::string>{"/dev/video10", "/dev/video2"}));
    const V4lX::DeviceDiscoveryInfo& info = c.found[1];
    EXPECT_EQ(info.gencpVersion, 0x00010002u);
    EXPECT_EQ(info.manufacturerName, "Trelk");
    EXPECT_EQ(info.modelName, "Brixmo");
    EXPECT_EQ(info.familyName, "XOLM");
    EXPECT_EQ(info.deviceVersion, "2.4");
    EXPECT_EQ(info.manufacturerInfo, "info text");
    EXPECT_EQ(info.serialNumber, "SN-2");
    EXPECT_EQ(info.userDefinedName, "left eye");
}

TEST_F(Discovery, TextsThatFillTheirFieldsAreReadWithinThem) {
    // The driver writes a text of 65 characters or more over its whole field,
    // with no NUL: each is read up to the field's end and no further.
    simcam::NodeConfig config;
    config.identity.manufacturerName = std::string(70, 'm');
    config.identity.modelName = "Brixmo";
    config.identity.deviceVersion = std::string(65, 'v');
    config.identity.serialNumber = std::string(65, 's');
    config.identity.userDefinedName = std::string(80, 'u');
    simcam::AddNode(config);
    Collector c;
    V4lX::Enumerator::Discover(&c);
    ASSERT_EQ(c.found.size(), 1u);
    // Each field yields at most 65 characters: the 70- and 80-character texts come back cut to 65.
    EXPECT_EQ(c.found[0].manufacturerName, std::string(65, 'm'));
    EXPECT_EQ(c.found[0].modelName, "Brixmo");
    EXPECT_EQ(c.found[0].deviceVersion, std::string(65, 'v'));
    EXPECT_EQ(c.found[0].serialNumber, std::string(65, 's'));
    EXPECT_EQ(c.found[0].userDefinedName, std::string(65, 'u'));
}

struct RejectCase {
    const char* name;
    std::function<void(simcam::NodeConfig&, simcam::Faults&)> change;
};

class Rejection : public Discovery, public ::testing::WithParamInterface<RejectCase> {};

// A rejected node ahead of a good one must not end the scan, so whatever the reason, only
// /dev/video1 is reported.
TEST_P(Rejection, NodeIsSkipped) {
    simcam::NodeConfig config;
    config.path = "/dev/video0";
    simcam::Faults faults;
    GetParam().change(config, faults);
    simcam::AddNode(config)->SetFaults(faults);
    simcam::AddCamera("Brixmo", "/dev/video1");  // a good node after the rejected one
    Collector c;
    V4lX::Enumerator::Discover(&c);
    EXPECT_EQ(Paths(c), (std::vector<std::string>{"/dev/video1"}));
}

// Reasons include a model name that differs in any way (another name, a longer one, a prefix,
// another case), a wrong magic, interface major version 2, missing private controls (with the
// default errno or ENOTTY), and an unreadable version or device information. The rest are a
// refused open, a failing close and a vanished node.
INSTANTIATE_TEST_SUITE_P(
    Reasons, Rejection,
    ::testing::Values(
        RejectCase{"OtherModel", [](simcam::NodeConfig& n, simcam::Faults&) { n.identity.modelName = "Plomvex"; }},
        RejectCase{"LongerName", [](simcam::NodeConfig& n, simcam::Faults&) { n.identity.modelName = "Brixmo2"; }},
        RejectCase{"Prefix", [](simcam::NodeConfig& n, simcam::Faults&) { n.identity.modelName = "Brix"; }},
        RejectCase{"Case", [](simcam::NodeConfig& n, simcam::Faults&) { n.identity.modelName = "brixmo"; }},
        RejectCase{"WrongMagic", [](simcam::NodeConfig& n, simcam::Faults&) { n.magic = 0x050991B1; }},
        RejectCase{"DriverMajor2", [](simcam::NodeConfig& n, simcam::Faults&) { n.driverInterfaceVersion = 0x20000; }},
        RejectCase{"NoPrivateControlsEinval",
                   [](simcam::NodeConfig&, simcam::Faults& f) { f.noPrivateControls = true; }},
        RejectCase{"NoPrivateControlsEnotty",
                   [](simcam::NodeConfig&, simcam::Faults& f) {
                       f.noPrivateControls = true;
                       f.privateControlErrno = ENOTTY;
                   }},
        RejectCase{"VersionUnreadable", [](simcam::NodeConfig&, simcam::Faults& f) { f.interfaceVersionErrno = EIO; }},
        RejectCase{"InfoUnreadable", [](simcam::NodeConfig&, simcam::Faults& f) { f.deviceInfoErrno = EIO; }},
        RejectCase{"OpenRefused", [](simcam::NodeConfig&, simcam::Faults& f) { f.openErrno = EACCES; }},
        RejectCase{"CloseFails", [](simcam::NodeConfig&, simcam::Faults& f) { f.closeErrno = EIO; }},
        RejectCase{"Vanished", [](simcam::NodeConfig&, simcam::Faults& f) { f.vanished = true; }}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

// Discover does not catch an exception from the callee: it ends the scan at the first report, so
// the second node is never reported.
TEST_F(Discovery, CalleeExceptionEscapesAfterEarlierReports) {
    simcam::AddCamera("Brixmo", "/dev/video0");
    simcam::AddCamera("Brixmo", "/dev/video1");
    Collector c;
    c.onDevice = [] { throw std::logic_error("callee failed"); };
    EXPECT_THROW(V4lX::Enumerator::Discover(&c), std::logic_error);
    EXPECT_EQ(Paths(c), (std::vector<std::string>{"/dev/video0"}));
}

// With no callee, Discover opens nothing. The open fault would otherwise produce trace output, and
// every trace setting is raised so that any output would show.
TEST_F(Discovery, NullCalleeExaminesNothing) {
    auto node = simcam::AddCamera("Brixmo", "/dev/video0");
    simcam::Faults f;
    f.openErrno = EACCES;  // an open would show as a failing node; nothing is opened
    node->SetFaults(f);
    V4lX::SetTraceSettingsForTesting({0xFFFFFFFFu, 0xFFFFFFFFu});
    testing::internal::CaptureStderr();
    V4lX::Enumerator::Discover(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Capture nodes of the machine's own would add trace lines, so the test skips there. With no node,
// level 3 shows the failed glob and level 4 adds the not-found message. With a node, level 3 shows
// nothing, and level 5 lists the trying and using lines and then each identity field.
TEST_F(Discovery, TraceLinesByLevel) {
    if (!V4lX::GetFileList("/dev/video*").empty()) {
        GTEST_SKIP() << "the machine has capture nodes of its own";
    }
    struct Case {
        std::uint32_t level;
        bool withNode;
        std::vector<std::string> lines;  // message parts, in order
    };
    const Case cases[] = {
        {3, false, {"GetFileList: glob(/dev/video*) failed: ret = 3"}},
        {4,
         false,
         {"GetFileList: glob(/dev/video*) failed: ret = 3", "Didn't find a matching capture device for 'Brixmo'"}},
        {3, true, {}},
        {5,
         true,
         {"Discover: trying /dev/video0 for 'Brixmo'", "Discover: using /dev/video0 for 'Brixmo'",
          "Discover:  gencpVersion=1.2", "Discover:  manufacturerName=Trelk", "Discover:  modelName=Brixmo",
          "Discover:  familyName=XOLM", "Discover:  deviceVersion=1.0",
          "Discover:  manufacturerInfo=Simulated camera module", "Discover:  serialNumber=SN",
          "Discover:  userDefinedName="}},
    };
    for (const Case& c : cases) {
        // Each case starts from no nodes. The node of a with-node case differs from the default
        // only in its serial number, which the level 5 lines show as SN.
        simcam::RemoveAllNodes();
        if (c.withNode) {
            simcam::NodeConfig config;
            config.identity.serialNumber = "SN";
            simcam::AddNode(config);
        }
        V4lX::SetTraceSettingsForTesting({1, c.level});
        Collector collector;
        testing::internal::CaptureStderr();
        V4lX::Enumerator::Discover(&collector);
        const std::string out = testing::internal::GetCapturedStderr();
        std::vector<std::string> messages;
        std::size_t pos = 0;
        while (pos < out.size()) {
            const std::size_t end = out.find('\n', pos);
            // Each line starts with a 27-character timestamp (10 for the date, 1 space, 15 for the
            // time, 1 space), which is cut off so only the message is compared.
            messages.push_back(out.substr(pos + 27, end - pos - 27));  // after "DD.MM.YYYY hh:mm:ss.uuuuuu "
            pos = end + 1;
        }
        EXPECT_EQ(messages, c.lines) << "level " << c.level;
    }
}

}  // namespace
