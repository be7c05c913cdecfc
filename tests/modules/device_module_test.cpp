// Device module: access status, stream list and selector, the device-lost event
// notification and opening and closing data streams by ID.
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "capi/HandleRegistry.h"
#include "modules/ModuleFixtures.h"

namespace {

using namespace fixture;

// Fixture that holds at most one opened device per test. TearDown closes that device and then
// destroys the handle registry, so each test starts again from `CHandleRegistry::Instance()`.
class DeviceModuleTest : public ::testing::Test {
protected:
    // The close comes first because closing is what removes the device's and its streams' handles
    // from the registry (`CloseClosesTheOpenStream` expects `Count()` to be 0 after it).
    // Destroying the registry first would skip that path.
    void TearDown() override {
        if (device) {
            device->Close();
        }
        CHandleRegistry::Destroy();
    }
    // Builds a device with parent handle 0x10, opens it, then registers it and hands it the
    // returned handle. The handle is set only after a successful open, which is the order the
    // module base test checks. The returned reference stays valid while the fixture's shared_ptr
    // holds the device.
    TestDevice& OpenDevice(DEVICE_ACCESS_FLAGS flags = DEVICE_ACCESS_EXCLUSIVE) {
        device =
            boost::make_shared<TestDevice>(MakeDeviceInfo("cam0", "Halvik", "Brixmo", "S-1"), 0x10, flags, discovery);
        // This uses `EXPECT` because gtest's `ASSERT` macros need a void function, and this one
        // returns the device.
        EXPECT_EQ(device->Open(), GC_ERR_SUCCESS);
        device->SetHandle(CHandleRegistry::Instance().RegisterModule(device));
        return *device;
    }

    Discovery discovery;
    boost::shared_ptr<TestDevice> device;
};

// Undefined flag values (0, 5, 7 and -1) all map to `UNKNOWN` before the open. After `Close`, the
// status reads 0 whatever was requested.
TEST_F(DeviceModuleTest, AccessStatusFromTheRequestedFlags) {
    const struct {
        DEVICE_ACCESS_FLAGS flags;
        uint32_t status;
    } cases[] = {
        {DEVICE_ACCESS_NONE, DEVICE_ACCESS_STATUS_NOACCESS},
        {DEVICE_ACCESS_READONLY, DEVICE_ACCESS_STATUS_READONLY},
        {DEVICE_ACCESS_CONTROL, DEVICE_ACCESS_STATUS_READWRITE},
        {DEVICE_ACCESS_EXCLUSIVE, DEVICE_ACCESS_STATUS_READWRITE},
        {0, DEVICE_ACCESS_STATUS_UNKNOWN},
        {5, DEVICE_ACCESS_STATUS_UNKNOWN},
        {7, DEVICE_ACCESS_STATUS_UNKNOWN},
        {-1, DEVICE_ACCESS_STATUS_UNKNOWN},
    };
    for (const auto& c : cases) {
        // A stack module per case that is never registered, so the fixture's device stays null and
        // TearDown leaves it alone.
        TestDevice module(MakeDeviceInfo("cam0"), 0, c.flags, discovery);
        EXPECT_EQ(module.GetAccessStatus(), c.status) << c.flags << " before the open";
        ASSERT_EQ(module.Open(), GC_ERR_SUCCESS);
        // Unlike `GetAccessStatus` before the open, the register at 0x940 reads 1 for every flag
        // value.
        EXPECT_EQ(ReadU32(module, 0x940), 1u) << "DeviceAccessStatus reads ReadWrite whatever the flags";
        module.Close();
        EXPECT_EQ(module.GetAccessStatus(), 0u) << c.flags;
    }
}

// At open, 0x8 reads "No Stream selected" even though selector 0x0 is 0.
// `StreamSelectorChoosesTheStreamId` shows that "Stream0" appears only once the selector is
// written. The hex address goes into each failure message to identify the failing row.
TEST_F(DeviceModuleTest, RegistersAtOpen) {
    TestDevice& dev = OpenDevice();
    const struct {
        uint64_t address;
        size_t length;
        const char* text;
    } texts[] = {
        {0x8, 256, "No Stream selected"}, {0x108, 256, "cam0"}, {0x208, 256, "S-1"},   {0x308, 256, "Halvik"},
        {0x408, 256, "Brixmo"},           {0x508, 256, "XOLM"}, {0x608, 256, "1.2.3"}, {0x708, 256, "Halvik Vision"},
        {0x840, 256, "Camera cam0"},      {0x950, 64, "bench"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(ReadText(dev, t.address, t.length), t.text) << std::hex << t.address;
    }
    const struct {
        uint64_t address;
        uint32_t value;
    } numbers[] = {{0x0, 0},   {0x4, 0},   {0x808, 5}, {0x940, 1}, {0x944, 2},
                   {0x948, 2}, {0x94C, 1}, {0x9A0, 0}, {0x9A4, 0}};
    for (const auto& n : numbers) {
        EXPECT_EQ(ReadU32(dev, n.address), n.value) << std::hex << n.address;
    }
    EXPECT_EQ(dev.GetID(), "cam0");
}

// The cases write 1 before 0, so the "Stream0" text can only come from a selector write and not
// from the initial state. Selector 2 is past both streams: it reads back as written, but the text
// shows "No Stream selected".
TEST_F(DeviceModuleTest, StreamSelectorChoosesTheStreamId) {
    discovery.streamIds = {"Stream0", "Stream1"};
    TestDevice& dev = OpenDevice();
    // 0x4 reads 1 with two stream IDs, and 0 with the default single stream in `RegistersAtOpen`.
    // That is one less than the stream count.
    EXPECT_EQ(ReadU32(dev, 0x4), 1u);
    const struct {
        uint32_t selector;
        const char* id;
    } cases[] = {{1, "Stream1"}, {0, "Stream0"}, {2, "No Stream selected"}};
    for (const auto& c : cases) {
        WriteU32(dev, 0x0, c.selector);
        EXPECT_EQ(ReadU32(dev, 0x0), c.selector);
        EXPECT_EQ(ReadText(dev, 0x8, 256), c.id) << c.selector;
    }
}

// Each step writes the mode to 0x9A4 and polls DeviceLost twice. With Off, neither poll reports.
// With On, both polls report and the register stays 1. With Once, only the first poll reports and
// the register falls back to 0. The unknown value 7 is stored as written but reports nothing.
TEST_F(DeviceModuleTest, DeviceLostNotificationOnceDeliversOneEvent) {
    TestDevice& dev = OpenDevice();
    struct Step {
        uint32_t notification;
        bool first, second;
        uint32_t after;
    } const steps[] = {
        {CDefaultDevice::kNotificationOff, false, false, 0},
        {CDefaultDevice::kNotificationOn, true, true, 1},
        {CDefaultDevice::kNotificationOnce, true, false, 0},
        {7, false, false, 7},
    };
    for (const Step& s : steps) {
        WriteU32(dev, 0x9A4, s.notification);
        EXPECT_EQ(dev.TestAndResetState(0), s.first) << s.notification;
        EXPECT_EQ(dev.TestAndResetState(0), s.second) << s.notification;
        EXPECT_EQ(ReadU32(dev, 0x9A4), s.after) << s.notification;
    }
    WriteU32(dev, 0x9A4, CDefaultDevice::kNotificationOn);
    // Even with the notification On, event index 1 polls false.
    EXPECT_FALSE(dev.TestAndResetState(1)) << "only DeviceLost (0) has a state";
}

// 0x9A0 picks which event 0x9A4 applies to. With event 1 selected, writing On reads back 1.
// Selecting event 0 again shows DeviceLost still holding 2, the Once written before.
TEST_F(DeviceModuleTest, EventNotificationOfAnotherEventLeavesDeviceLostAlone) {
    TestDevice& dev = OpenDevice();
    WriteU32(dev, 0x9A4, CDefaultDevice::kNotificationOnce);
    WriteU32(dev, 0x9A0, 1);
    WriteU32(dev, 0x9A4, CDefaultDevice::kNotificationOn);
    EXPECT_EQ(ReadU32(dev, 0x9A4), 1u) << "the written bytes stay";
    WriteU32(dev, 0x9A0, 0);
    EXPECT_EQ(ReadU32(dev, 0x9A4), 2u) << "DeviceLost is still Once";
}

// Close errors are told apart by state. An unlisted ID fails to open with `INVALID_PARAMETER`, and
// so does closing a listed stream that is not open. A second open of an open stream gives
// `RESOURCE_IN_USE`. Closing removes the stream's handle, and a repeated close fails. The list
// entry survives, so a later open succeeds.
TEST_F(DeviceModuleTest, OpeningAndClosingStreamsById) {
    TestDevice& dev = OpenDevice();
    DS_HANDLE handle = nullptr;
    EXPECT_EQ(dev.OpenDataStream("nope", &handle), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(dev.CloseDataStream("Stream0"), GC_ERR_INVALID_PARAMETER) << "listed but not open";
    ASSERT_EQ(dev.OpenDataStream("Stream0", &handle), GC_ERR_SUCCESS);
    // The registry is looked up by the handle's value. The stream module's parent must be the
    // device's registered handle.
    const auto stream = CHandleRegistry::Instance().GetModule(HandleValue(handle));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetParentHandle(), dev.GetHandle());
    DS_HANDLE again = nullptr;
    EXPECT_EQ(dev.OpenDataStream("Stream0", &again), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(dev.CloseDataStream("Stream0"), GC_ERR_SUCCESS);
    EXPECT_FALSE(CHandleRegistry::Instance().GetModule(HandleValue(handle)));
    EXPECT_EQ(dev.CloseDataStream("Stream0"), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(dev.OpenDataStream("Stream0", &again), GC_ERR_SUCCESS) << "the entry stays";
}

// The default discovery lists one stream, "Stream0". A null buffer returns the needed size: 7
// characters plus the NUL gives 8. A size of 7 is too small, a null size pointer is invalid, and
// index 1 is past the single entry.
TEST_F(DeviceModuleTest, StreamIdQueries) {
    TestDevice& dev = OpenDevice();
    uint32_t count = 0;
    EXPECT_EQ(dev.GetNumDataStreams(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    char text[16] = {};
    size_t size = 0;
    EXPECT_EQ(dev.GetDataStreamID(0, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(dev.GetDataStreamID(0, text, nullptr), GC_ERR_INVALID_PARAMETER);
    size = 7;
    EXPECT_EQ(dev.GetDataStreamID(0, text, &size), GC_ERR_BUFFER_TOO_SMALL);
    size = sizeof(text);
    EXPECT_EQ(dev.GetDataStreamID(0, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Stream0");
    EXPECT_EQ(dev.GetDataStreamID(1, text, &size), GC_ERR_INVALID_INDEX);
}

// After closing the device with one stream open, no handle is left at all. The ID reads empty and
// stream calls answer `NOT_INITIALIZED`. TearDown then calls `Close` on the device a second time.
TEST_F(DeviceModuleTest, CloseClosesTheOpenStream) {
    TestDevice& dev = OpenDevice();
    DS_HANDLE handle = nullptr;
    ASSERT_EQ(dev.OpenDataStream("Stream0", &handle), GC_ERR_SUCCESS);
    // The stream is cast to `FakeStream` to reach `IsOpen`. `ASSERT` stops the test if the entry
    // holds another type.
    const auto stream = boost::dynamic_pointer_cast<FakeStream>(dev.StreamAt(0));
    ASSERT_TRUE(stream);
    dev.Close();
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_EQ(CHandleRegistry::Instance().Count(), 0u);
    EXPECT_EQ(dev.GetID(), "");
    uint32_t count = 0;
    EXPECT_EQ(dev.GetNumDataStreams(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(dev.OpenDataStream("Stream0", &handle), GC_ERR_NOT_INITIALIZED);
}

}  // namespace
