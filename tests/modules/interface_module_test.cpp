// Interface module: device list, device selector registers, device queries and
// opening and closing devices by ID.
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "capi/HandleRegistry.h"
#include "modules/ModuleFixtures.h"

namespace {

using namespace fixture;

// Every test gets an interface with parent handle 0x10 that is already open and registered, over a
// Discovery the tests fill. Its device list stays un-updated until a test writes 0x280 or calls
// `Discover`.
class InterfaceModuleTest : public ::testing::Test {
protected:
    // `ASSERT` in SetUp keeps the test body from running on a failed open.
    void SetUp() override {
        iface = boost::make_shared<TestInterface>(MakeInterfaceInfo("if0", "MIPI CSI-2"), 0x10, discovery);
        ASSERT_EQ(iface->Open(), GC_ERR_SUCCESS);
        iface->SetHandle(CHandleRegistry::Instance().RegisterModule(iface));
    }
    // Closing the interface also closes its open devices and removes their handles (see
    // `CloseClosesOpenDevices`), so this runs before the registry is destroyed.
    void TearDown() override {
        iface->Close();
        CHandleRegistry::Destroy();
    }
    // Replaces the discovered devices, giving each one vendor "Halvik", model "Brixmo" and serial
    // "SN-" plus its ID (so "cam1" gets "SN-cam1"). It then reruns the list update, which
    // `SelectorChoosesTheDeviceTexts` shows also clamps the selector.
    void Discover(std::initializer_list<const char*> ids) {
        discovery.devices.clear();
        for (const char* id : ids) {
            discovery.devices.push_back(MakeDeviceInfo(id, "Halvik", "Brixmo", std::string("SN-") + id));
        }
        ASSERT_EQ(iface->UpdateDeviceList(nullptr, 0), GC_ERR_SUCCESS);
    }
    // Reads a text register of the given byte length.
    std::string Selected(uint64_t address, size_t length) { return ReadText(*iface, address, length); }

    Discovery discovery;
    boost::shared_ptr<TestInterface> iface;
};

// At open, the ID, vendor and model registers read "No device selected" with a lowercase "device",
// but the serial at 0x550 reads "No Device selected". After an update, all of them use the
// capitalised form.
TEST_F(InterfaceModuleTest, RegistersAtOpen) {
    const struct {
        uint64_t address;
        size_t length;
        const char* text;
    } texts[] = {
        {0x0, 256, "if0"},
        {0x100, 256, "MIPI CSI-2"},
        {0x380, 256, "No device selected"},
        {0x488, 64, "No device selected"},
        {0x4C8, 64, "No device selected"},
        {0x508, 32, "Custom"},
        {0x550, 64, "No Device selected"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(Selected(t.address, t.length), t.text) << std::hex << t.address;
    }
    const struct {
        uint64_t address;
        uint32_t value;
    } numbers[] = {{0x284, 5}, {0x288, 1}, {0x28C, 5}, {0x290, 0}, {0x480, 1},
                   {0x484, 0}, {0x54C, 0}, {0x5A0, 1}, {0x5A4, 5}};
    for (const auto& n : numbers) {
        EXPECT_EQ(ReadU32(*iface, n.address), n.value) << std::hex << n.address;
    }
    uint32_t value = 0;
    size_t size = 4;
    // Reading the write-only 0x280 throws `CRegisterMap::access_error` instead of returning a
    // status. Its message gives the address in decimal: 0x280 is 640. `ADD_FAILURE` marks the test
    // failed when nothing is thrown.
    try {
        iface->ReadPort(0x280, &value, &size);
        ADD_FAILURE() << "DeviceUpdateList is write-only";
    } catch (const CRegisterMap::access_error& error) {
        EXPECT_STREQ(error.what(), "Register 640 is not readable.");
    }
}

// The count starts at 9 so a reported 0 is visible. `GetNumDevices` answers `NOT_AVAILABLE` until
// one update has run. A bare write to 0x280 counts as that update and yields 0 devices.
TEST_F(InterfaceModuleTest, ListMustBeUpdatedBeforeItIsCounted) {
    uint32_t count = 9;
    EXPECT_EQ(iface->GetNumDevices(&count), GC_ERR_NOT_AVAILABLE);
    WriteU32(*iface, 0x280, 1);  // DeviceUpdateList
    EXPECT_EQ(iface->GetNumDevices(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);
    Discover({"cam0", "cam1"});
    EXPECT_EQ(iface->GetNumDevices(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 2u);
}

// Each selector write at 0x484 refreshes the ID text at 0x380, the serial at 0x550 and the vendor
// at 0x488. Selector 5 is past both devices: it reads back as written, but every text shows "No
// Device selected". 0x54C stays 0 because no device is open.
TEST_F(InterfaceModuleTest, SelectorChoosesTheDeviceTexts) {
    Discover({"cam0", "cam1"});
    const struct {
        uint32_t selector;
        const char* id;
        const char* serial;
        const char* vendor;
    } cases[] = {
        {1, "cam1", "SN-cam1", "Halvik"},
        {0, "cam0", "SN-cam0", "Halvik"},
        {5, "No Device selected", "No Device selected", "No Device selected"},
    };
    for (const auto& c : cases) {
        WriteU32(*iface, 0x484, c.selector);
        EXPECT_EQ(ReadU32(*iface, 0x484), c.selector);
        EXPECT_EQ(Selected(0x380, 256), c.id) << c.selector;
        EXPECT_EQ(Selected(0x550, 64), c.serial) << c.selector;
        EXPECT_EQ(Selected(0x488, 64), c.vendor) << c.selector;
        EXPECT_EQ(ReadU32(*iface, 0x54C), 0u) << c.selector;
    }
    // The model register keeps the placeholder after the last case, and 0x290 reads 1 for two
    // devices.
    EXPECT_EQ(Selected(0x4C8, 64), "No Device selected");
    EXPECT_EQ(ReadU32(*iface, 0x290), 1u);
    // The next update clamps the selector to the last device.
    Discover({"cam0", "cam1"});
    // The selector was left at 5; the update brings it back to 1, the last index of two devices.
    EXPECT_EQ(ReadU32(*iface, 0x484), 1u);
}

// 0x290 reads 0 for both an empty list and a single device, so only `GetNumDevices` tells the two
// apart.
TEST_F(InterfaceModuleTest, SelectorMaximumIsZeroForNoneAndForOneDevice) {
    Discover({});
    EXPECT_EQ(ReadU32(*iface, 0x290), 0u);
    Discover({"cam0"});
    EXPECT_EQ(ReadU32(*iface, 0x290), 0u);
}

TEST_F(InterfaceModuleTest, FullLengthTextsAreCutToTheirRegister) {
    // The module's strings carry up to 64 characters: such a vendor, model or
    // serial number fills the 64-byte register without its NUL.
    const std::string vendor(64, 'V'), model(64, 'M'), serial(64, 'S');
    // cam0's three 64-character strings fill their registers exactly, with no NUL. cam1's
    // 70-character vendor shows as 64 'v'. Moving the selection to cam1 turns the model register
    // from 64 'M' into "Brixmo".
    discovery.devices = {MakeDeviceInfo("cam0", vendor, model, serial),
                         MakeDeviceInfo("cam1", std::string(70, 'v'), "Brixmo", "1")};
    // This calls the update directly rather than through `Discover`, which would overwrite these
    // devices with the fixed vendor, model and serial.
    ASSERT_EQ(iface->UpdateDeviceList(nullptr, 0), GC_ERR_SUCCESS);
    WriteU32(*iface, 0x484, 0);
    EXPECT_EQ(Selected(0x488, 64), vendor);
    EXPECT_EQ(Selected(0x4C8, 64), model);
    EXPECT_EQ(Selected(0x550, 64), serial);
    WriteU32(*iface, 0x484, 1);
    EXPECT_EQ(Selected(0x488, 64), std::string(64, 'v'));
    EXPECT_EQ(Selected(0x4C8, 64), "Brixmo") << "the rest of the register is cleared";
    DEV_HANDLE handle = nullptr;
    // The long strings do not keep cam0 from opening.
    EXPECT_EQ(iface->OpenDevice("cam0", DEVICE_ACCESS_CONTROL, &handle), GC_ERR_SUCCESS);
}

TEST_F(InterfaceModuleTest, DeviceInfoQueries) {
    INFO_DATATYPE type = 0;
    int32_t status = -1;
    size_t size = sizeof(status);
    // The query updates a list that was never updated; an empty list is "not initialised".
    EXPECT_EQ(iface->GetDeviceInfo("cam0", DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_NOT_INITIALIZED);
    // After this update, "cam0" is in the list, an unknown ID is `INVALID_ID`, and the closed
    // device answers from its discovery record.
    Discover({"cam0"});
    EXPECT_EQ(iface->GetDeviceInfo("nope", DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_INVALID_ID);
    // A closed device: the record answers.
    EXPECT_EQ(iface->GetDeviceInfo("cam0", DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(status, DEVICE_ACCESS_STATUS_READWRITE);

    DEV_HANDLE handle = nullptr;
    // Opening with `READONLY` changes the answer from `READWRITE` to the open device's own status.
    ASSERT_EQ(iface->OpenDevice("cam0", DEVICE_ACCESS_READONLY, &handle), GC_ERR_SUCCESS);
    size = 0;
    // A null buffer asks only for the type and size: `INT32` and 4 bytes.
    EXPECT_EQ(iface->GetDeviceInfo("cam0", DEVICE_INFO_ACCESS_STATUS, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_INT32);
    EXPECT_EQ(size, 4u);
    // 2 bytes is less than the 4 an `INT32` needs.
    size = 2;
    EXPECT_EQ(iface->GetDeviceInfo("cam0", DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_BUFFER_TOO_SMALL);
    // A larger buffer is accepted, and size is cut back to the 4 bytes written.
    size = 8;
    EXPECT_EQ(iface->GetDeviceInfo("cam0", DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(status, DEVICE_ACCESS_STATUS_READONLY) << "an open device answers its own status";
    EXPECT_EQ(size, 4u);
    char text[32] = {};
    size = sizeof(text);
    EXPECT_EQ(iface->GetDeviceInfo("cam0", DEVICE_INFO_MODEL, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Brixmo");
}

TEST_F(InterfaceModuleTest, OpeningAndClosingDevicesById) {
    Discover({"cam0", "cam1"});
    // Selector 1 points at cam1, so opening cam1 sets 0x54C to its access status.
    WriteU32(*iface, 0x484, 1);
    DEV_HANDLE handle = nullptr;
    EXPECT_EQ(iface->OpenDevice("nope", DEVICE_ACCESS_CONTROL, &handle), GC_ERR_INVALID_ID);
    ASSERT_EQ(iface->OpenDevice("cam1", DEVICE_ACCESS_CONTROL, &handle), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadU32(*iface, 0x54C), static_cast<uint32_t>(DEVICE_ACCESS_STATUS_READWRITE))
        << "opening the selected device shows its access status";
    const auto device =
        boost::dynamic_pointer_cast<IDevice>(CHandleRegistry::Instance().GetModule(HandleValue(handle)));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetParentHandle(), iface->GetHandle());
    EXPECT_EQ(device->GetID(), "cam1");

    DEV_HANDLE again = nullptr;
    EXPECT_EQ(iface->OpenDevice("cam1", DEVICE_ACCESS_CONTROL, &again), GC_ERR_RESOURCE_IN_USE);
    // An unknown ID gives `INVALID_ID`, while a listed device that is not open (cam0, or cam1
    // after its close) gives `INVALID_PARAMETER`.
    EXPECT_EQ(iface->CloseDevice("nope"), GC_ERR_INVALID_ID);
    EXPECT_EQ(iface->CloseDevice("cam0"), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(iface->CloseDevice("cam1"), GC_ERR_SUCCESS);
    EXPECT_FALSE(CHandleRegistry::Instance().GetModule(HandleValue(handle)));
    // The test's shared_ptr keeps the device object alive after close, but its access status then
    // reads 0.
    EXPECT_EQ(device->GetAccessStatus(), 0u);
    EXPECT_EQ(ReadU32(*iface, 0x54C), static_cast<uint32_t>(DEVICE_ACCESS_STATUS_READWRITE))
        << "kept until the selector is written or the list updated";
    EXPECT_EQ(iface->CloseDevice("cam1"), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(iface->OpenDevice("cam1", DEVICE_ACCESS_CONTROL, &again), GC_ERR_SUCCESS);
}

// After the second discovery, the list holds cam1, cam2 and cam3 in that order. cam0 vanished
// while closed and is dropped. cam2 vanished while open, so it is kept with `seen` false and its
// device still attached. cam1 is kept as seen, and cam3 is added as new.
TEST_F(InterfaceModuleTest, ListUpdateKeepsOpenDevicesAndDropsVanishedClosedOnes) {
    Discover({"cam0", "cam1", "cam2"});
    DEV_HANDLE handle = nullptr;
    ASSERT_EQ(iface->OpenDevice("cam2", DEVICE_ACCESS_CONTROL, &handle), GC_ERR_SUCCESS);
    const auto device =
        boost::dynamic_pointer_cast<IDevice>(CHandleRegistry::Instance().GetModule(HandleValue(handle)));

    Discover({"cam1", "cam3"});  // cam0 vanished while closed, cam2 while open
    const auto& list = iface->Devices();
    ASSERT_EQ(list.size(), 3u);
    const struct {
        const char* id;
        bool seen, isNew, open;
    } expected[] = {{"cam1", true, false, false}, {"cam2", false, false, true}, {"cam3", false, true, false}};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_STREQ(list[i].info->GetID(), expected[i].id);
        EXPECT_EQ(list[i].seen, expected[i].seen) << expected[i].id;
        EXPECT_EQ(list[i].isNew, expected[i].isNew) << expected[i].id;
        EXPECT_EQ(!!list[i].device, expected[i].open) << expected[i].id;
    }
    uint32_t count = 0;
    // The device still answers, so the update neither closed it nor replaced its object. Closing
    // cam2 here means the test ends with no device open.
    EXPECT_EQ(device->GetNumDataStreams(&count), GC_ERR_SUCCESS) << "moving the entry left the device open";
    EXPECT_EQ(iface->CloseDevice("cam2"), GC_ERR_SUCCESS);
}

TEST_F(InterfaceModuleTest, CloseClosesOpenDevices) {
    Discover({"cam0"});
    DEV_HANDLE handle = nullptr;
    ASSERT_EQ(iface->OpenDevice("cam0", DEVICE_ACCESS_CONTROL, &handle), GC_ERR_SUCCESS);
    const auto device =
        boost::dynamic_pointer_cast<IDevice>(CHandleRegistry::Instance().GetModule(HandleValue(handle)));
    // The interface's close closes the open device: its queries answer `NOT_INITIALIZED`, the
    // interface ID reads empty and no handle remains.
    iface->Close();
    uint32_t count = 0;
    EXPECT_EQ(device->GetNumDataStreams(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(iface->GetID(), "");
    EXPECT_EQ(CHandleRegistry::Instance().Count(), 0u);
    // Each call runs while the array is built, after the close, and every one must answer
    // `NOT_INITIALIZED`. TearDown later closes the interface again.
    const struct {
        const char* what;
        GC_ERROR status;
    } closed[] = {
        {"GetNumDevices", iface->GetNumDevices(&count)},
        {"UpdateDeviceList", iface->UpdateDeviceList(nullptr, 0)},
        {"OpenDevice", iface->OpenDevice("cam0", DEVICE_ACCESS_CONTROL, &handle)},
        {"CloseDevice", iface->CloseDevice("cam0")},
    };
    for (const auto& c : closed) {
        EXPECT_EQ(c.status, GC_ERR_NOT_INITIALIZED) << c.what;
    }
}

}  // namespace
