// The remote-device port: open and close, the description region, access and
// range checks, register traffic reaching the register model and the camera
// module, and the update thread's auto-value refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PortFixture.h"
#include "exported/StderrCapture.h"
#include "framework/EmbeddedXml.h"
#include "framework/Trace.h"
#include "gentl/GenTL.h"
#include "support/BlockedThread.h"

namespace porttest {
namespace {

// Addresses of the registers these tests touch; RangeOfTheRegisterSpace shows that accesses
// reaching 0x100000000 are refused.
constexpr uint64_t kWidth = 0x100008CC;
constexpr uint64_t kExposureTime = 0x10000590;
constexpr uint64_t kGain = 0x100005A0;
constexpr uint64_t kRatioRed = 0x1000089C;
constexpr uint64_t kRatioGreen = 0x100008AC;
constexpr uint64_t kRatioBlue = 0x100008BC;
constexpr uint64_t kAcquisitionStart = 0x10001934;
constexpr uint64_t kAcquisitionStop = 0x10001938;
constexpr uint64_t kDeviceReset = 0xFFFFFFF0;

// The buffer starts zeroed, so the returned text is terminated even if the port writes fewer
// bytes; a failure is recorded along with the command number.
std::string PortInfoText(CameraDevicePort& port, PORT_INFO_CMD command) {
    char text[256] = {};
    size_t size = sizeof text;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    EXPECT_EQ(port.GetPortInfo(command, &type, text, &size), GC_ERR_SUCCESS) << command;
    return text;
}

using PortTest = PortFixture;

TEST_F(PortTest, OpenServesTheDescriptionAndPortInformation) {
    port = MakePort();
    uint32_t value = 0;
    // Before Open, and again after Close, reads and writes give GC_ERR_NOT_INITIALIZED; a second
    // Open gives GC_ERR_RESOURCE_IN_USE.
    EXPECT_EQ(Read(kWidth, &value, 4), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(Write32(kWidth, 1000), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(port->Open(), GC_ERR_SUCCESS);
    EXPECT_EQ(port->Open(), GC_ERR_RESOURCE_IN_USE);

    // Vendor and model come from the DeviceRecord that MakePort passes in, and the ID puts the
    // vendor in front.
    EXPECT_EQ(PortInfoText(*port, PORT_INFO_ID), "Halvik XOLM Device Port");
    EXPECT_EQ(PortInfoText(*port, PORT_INFO_VENDOR), "Halvik");
    EXPECT_EQ(PortInfoText(*port, PORT_INFO_MODEL), "Brixmo");
    EXPECT_EQ(PortInfoText(*port, PORT_INFO_MODULE), "Device");
    EXPECT_EQ(PortInfoText(*port, PORT_INFO_VERSION), "1.0.0.0");
    EXPECT_EQ(PortInfoText(*port, PORT_INFO_TLTYPE), "Custom");
    bool8_t bigEndian = 0;
    size_t size = sizeof bigEndian;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    EXPECT_EQ(port->GetPortInfo(PORT_INFO_BIG_ENDIAN, &type, &bigEndian, &size), GC_ERR_SUCCESS);
    EXPECT_TRUE(bigEndian);

    uint64_t documentSize = 0;
    const char* document = FindEmbeddedXml("genicam.xml", &documentSize);
    ASSERT_NE(document, nullptr);
    uint32_t count = 0;
    ASSERT_EQ(port->GetNumPortURLs(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    char url[128] = {};
    size = sizeof url;
    ASSERT_EQ(port->GetPortURL(url, &size), GC_ERR_SUCCESS);
    char expected[128];
    // The URL names the description at address c0000000 with its size in hex, so a 0x1a2b-byte
    // document would give ";c0000000;1a2b" at the end.
    std::snprintf(expected, sizeof expected, "local:///RemoteDevice.xml;c0000000;%llx",
                  static_cast<unsigned long long>(documentSize));
    EXPECT_STREQ(url, expected);

    // The whole description reads back from 0xC0000000; a write there changes nothing.
    std::vector<char> text(documentSize);
    ASSERT_EQ(Read(0xC0000000, text.data(), text.size()), GC_ERR_SUCCESS);
    EXPECT_EQ(std::memcmp(text.data(), document, documentSize), 0);
    EXPECT_EQ(Write(0xC0000000, "XXXX", 4), GC_ERR_SUCCESS);
    ASSERT_EQ(Read(0xC0000000, text.data(), 5), GC_ERR_SUCCESS);
    EXPECT_EQ(std::string(text.data(), 5), "<?xml");
    // An 8-byte read starting 2 bytes before the end of the description crosses it and throws
    // rather than returning an error code.
    EXPECT_THROW(Read(0xC0000000 + documentSize - 2, text.data(), 8), std::exception);

    port->Close();
    EXPECT_EQ(Read(kWidth, &value, 4), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(Write32(kWidth, 1000), GC_ERR_NOT_INITIALIZED);
    // After Close even the URL count gives GC_ERR_NOT_INITIALIZED.
    EXPECT_EQ(port->GetNumPortURLs(&count), GC_ERR_NOT_INITIALIZED);
}

TEST_F(PortTest, OpenPushesTheDefaultsAndRegistersReachTheModel) {
    port = MakePort();
    ASSERT_EQ(port->Open(), GC_ERR_SUCCESS);
    // Open pushes the model's defaults to the camera module, each setter once, including a width
    // of 2592.
    EXPECT_EQ(camera->Calls("SetWidth"), std::vector<std::string>{"SetWidth(2592)"});
    EXPECT_EQ(camera->Calls("SetPixelFormat"), std::vector<std::string>{"SetPixelFormat(34603039)"});

    // A write reaches the register model, reads back, and is passed on to the module's setter.
    EXPECT_EQ(Write32(kWidth, 1000), GC_ERR_SUCCESS);
    EXPECT_EQ(Read32(kWidth), 1000u);
    EXPECT_EQ(camera->Calls("SetWidth").back(), "SetWidth(1000)");

    // The bootstrap registers are the module microcontroller's.
    char model[64] = {};
    ASSERT_EQ(Read(0x44, model, sizeof model), GC_ERR_SUCCESS);
    EXPECT_STREQ(model, "Brixmo");
    // Between the nodes of the root map lie gaps that read as zeros.
    EXPECT_EQ(Read32(0x20000000), 0u);
}

TEST_F(PortTest, RefusedWritesFailAndKeepTheValue) {
    port = MakePort();
    ASSERT_EQ(port->Open(), GC_ERR_SUCCESS);
    StderrCapture capture;
    EXPECT_EQ(Write32(kWidth, 1001), GC_ERR_ERROR);  // off the increment of 8
    const std::string trace = capture.Stop();
    // The refused value changes neither the register nor the module: SetWidth has still been
    // called only by Open.
    EXPECT_EQ(Read32(kWidth), 2592u);
    EXPECT_EQ(camera->Calls("SetWidth").size(), 1u);
    // The trace line is checked only when TraceEnabled reports device tracing at level 2, and it
    // carries the model's error code 0x8002.
    if (TraceEnabled(kTraceDevice, 2)) {
        EXPECT_EQ(trace, "Write register 0x100008cc with size 4 failed. Error 0x8002\n");
    }
    uint32_t value = 0;
    EXPECT_EQ(Read(0x84, &value, 4), GC_ERR_ERROR);  // a gap of the bootstrap map
}

TEST_F(PortTest, RangeOfTheRegisterSpace) {
    port = MakePort();
    ASSERT_EQ(port->Open(), GC_ERR_SUCCESS);
    uint8_t buffer[16] = {};
    // Reads of 4 and 8 bytes from 0xFFFFFFF0 fit, but the refused reads of 16 bytes there and of 4
    // bytes at 0xFFFFFFFC both end at 0x100000000. Reads that start at 0x100000000 are refused
    // too.
    EXPECT_EQ(Read(kDeviceReset, buffer, 4), GC_ERR_SUCCESS);
    EXPECT_EQ(Read(kDeviceReset, buffer, 8), GC_ERR_SUCCESS);
    EXPECT_EQ(Read(kDeviceReset, buffer, 16), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Read(0xFFFFFFFC, buffer, 4), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Write(0xFFFFFFFC, buffer, 4), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Read(0x100000000ull, buffer, 4), GC_ERR_INVALID_PARAMETER);
    // A zero-size read succeeds, but a null size or a null buffer gives GC_ERR_INVALID_PARAMETER.
    EXPECT_EQ(Read(kWidth, buffer, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(port->ReadPort(kWidth, buffer, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(port->WritePort(kWidth, buffer, nullptr), GC_ERR_INVALID_PARAMETER);
    size_t four = 4;
    EXPECT_EQ(port->ReadPort(kWidth, nullptr, &four), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(port->WritePort(kWidth, nullptr, &four), GC_ERR_INVALID_PARAMETER);

    // An 8-byte write at DeviceReset resets the camera; its second half is a gap.
    EXPECT_TRUE(camera->Calls("DeviceReset").empty());
    EXPECT_EQ(Write(kDeviceReset, buffer, 8), GC_ERR_SUCCESS);
    EXPECT_EQ(camera->Calls("DeviceReset").size(), 1u);
}

struct AccessCase {
    uint32_t status;
    GC_ERROR read;
    GC_ERROR write;
};

class PortAccessTest : public PortFixture, public testing::WithParamInterface<AccessCase> {};

// The description region is gated like a register: only NOACCESS refuses reads, while writes pass
// only with READWRITE or OPEN_READWRITE.
TEST_P(PortAccessTest, AccessStatusGatesReadsAndWrites) {
    port = MakePort(GetParam().status);
    ASSERT_EQ(port->Open(), GC_ERR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(Read(kWidth, &value, 4), GetParam().read);
    EXPECT_EQ(Read(0xC0000000, &value, 4), GetParam().read);
    EXPECT_EQ(Write32(kWidth, 1000), GetParam().write);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PortAccessTest,
    testing::Values(AccessCase{DEVICE_ACCESS_STATUS_UNKNOWN, GC_ERR_SUCCESS, GC_ERR_ACCESS_DENIED},
                    AccessCase{DEVICE_ACCESS_STATUS_READWRITE, GC_ERR_SUCCESS, GC_ERR_SUCCESS},
                    AccessCase{DEVICE_ACCESS_STATUS_READONLY, GC_ERR_SUCCESS, GC_ERR_ACCESS_DENIED},
                    AccessCase{DEVICE_ACCESS_STATUS_NOACCESS, GC_ERR_ACCESS_DENIED, GC_ERR_ACCESS_DENIED},
                    AccessCase{DEVICE_ACCESS_STATUS_OPEN_READWRITE, GC_ERR_SUCCESS, GC_ERR_SUCCESS}));

// The throw from GetAbrmDevice leaves Open, the port stays closed, and Close on it still returns.
TEST_F(PortTest, FailedOpenLeavesThePortClosed) {
    camera->failAbrm = true;
    port = MakePort();
    EXPECT_THROW(port->Open(), std::runtime_error);
    uint32_t value = 0;
    EXPECT_EQ(Read(kWidth, &value, 4), GC_ERR_NOT_INITIALIZED);
    port->Close();
}

// A retried Open succeeds, still lists one URL, serves the description from its start, and has
// pushed the default width.
TEST_F(PortTest, OpenAfterAFailedOpenDeclaresTheDescriptionOnce) {
    camera->failAbrm = true;
    port = MakePort();
    EXPECT_THROW(port->Open(), std::runtime_error);
    camera->failAbrm = false;
    ASSERT_EQ(port->Open(), GC_ERR_SUCCESS);
    uint32_t count = 0;
    ASSERT_EQ(port->GetNumPortURLs(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    char head[5] = {};
    ASSERT_EQ(Read(0xC0000000, head, sizeof head), GC_ERR_SUCCESS);
    EXPECT_EQ(std::string(head, sizeof head), "<?xml");
    EXPECT_EQ(Read32(kWidth), 2592u);
}

TEST_F(PortTest, UpdateThreadRefreshesTheAutoValuesWhileAcquiring) {
    port = MakePort();
    ASSERT_EQ(port->Open(), GC_ERR_SUCCESS);
    camera->SetAutoValues(5000000, 60.0, 9.0, 0.1, 2.7);
    ASSERT_EQ(Write32(kAcquisitionStart, 1), GC_ERR_SUCCESS);
    // Waiting for one blue fetch means a whole refresh has been copied before the reads.
    ASSERT_TRUE(camera->WaitForRefreshes(1, true));
    // These are the clamped values of the regmodel beyond-the-limits case: 5000000 to 1400000, 60
    // × 256 to 12800, 9 × 4096 to 32767, 0.1 × 4096 up to 4096, and 2.7 × 4096 to 11059.
    EXPECT_EQ(Read32(kExposureTime), 1400000u);
    EXPECT_EQ(Read32(kGain), 12800u);
    EXPECT_EQ(Read32(kRatioRed), 32767u);
    EXPECT_EQ(Read32(kRatioGreen), 4096u);
    EXPECT_EQ(Read32(kRatioBlue), 11059u);

    // The refresh goes on while acquiring and only then.
    camera->SetAutoValues(10, 0.5, 1.0, 1.0, 1.0);
    // Only a second full refresh picks up the new values: 10 rises to 43, and 0.5 × 256 = 128
    // rises to 256.
    ASSERT_TRUE(camera->WaitForRefreshes(2, true));
    EXPECT_EQ(Read32(kExposureTime), 43u);
    EXPECT_EQ(Read32(kGain), 256u);
    ASSERT_EQ(Write32(kAcquisitionStop, 1), GC_ERR_SUCCESS);
    port->Close();
    // The refresh only copies values into the registers; the one SetExposureTime_us call is Open's
    // default of 10000.
    EXPECT_TRUE(camera->Calls("SetExposureTime_us") == std::vector<std::string>{"SetExposureTime_us(10000)"});
}

TEST_F(PortTest, FailedRefreshIsTracedAndTheThreadGoesOn) {
    port = MakePort();
    ASSERT_EQ(port->Open(), GC_ERR_SUCCESS);
    camera->FailExposure(true);
    StderrCapture capture;
    ASSERT_EQ(Write32(kAcquisitionStart, 1), GC_ERR_SUCCESS);
    // Two exposure fetches mean the thread ran again after the first refresh threw.
    ASSERT_TRUE(camera->WaitForRefreshes(2, false));
    port->Close();
    const std::string trace = capture.Stop();
    // The trace text is checked only when TraceEnabled reports device tracing at level 3.
    if (TraceEnabled(kTraceDevice, 3)) {
        EXPECT_NE(trace.find("Exception occurred while calling trig_update: exposure unavailable\n"),
                  std::string::npos);
    }
}

TEST_F(PortTest, CloseWaitsForARunningRefresh) {
    port = MakePort();
    ASSERT_EQ(port->Open(), GC_ERR_SUCCESS);
    camera->SetAutoValues(20000, 1.0, 1.0, 1.0, 1.0);
    // Hold parks the next refresh inside the exposure fetch, and Holding confirms it is there
    // before Close is tried.
    camera->Hold(true);
    ASSERT_EQ(Write32(kAcquisitionStart, 1), GC_ERR_SUCCESS);
    ASSERT_TRUE(camera->Holding());

    std::atomic<bool> closed{false};
    std::atomic<pid_t> closerId{0};
    // Close runs on its own thread so the test can see it block; the thread records its id for the
    // sleep check.
    std::thread closer([&] {
        closerId = CurrentThreadId();
        port->Close();
        closed = true;
    });
    // The close blocks (on the refresh) instead of going through.
    EXPECT_NE(WaitUntilSleepingOutside(closerId, {}), -1);
    EXPECT_FALSE(closed);
    // Releasing the fetch lets the refresh finish, after which Close returns and the port reads as
    // closed.
    camera->Hold(false);
    closer.join();
    EXPECT_TRUE(closed);
    uint32_t value = 0;
    EXPECT_EQ(Read(kExposureTime, &value, 4), GC_ERR_NOT_INITIALIZED);
}

}  // namespace
}  // namespace porttest
