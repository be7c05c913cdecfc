// System module: registers, interface selector, interface list and the TL
// operations on interfaces.
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "capi/HandleRegistry.h"
#include "modules/ModuleFixtures.h"

namespace {

using namespace fixture;

// Each test builds its own system. TearDown closes the last one while the registry still exists,
// so its handle and the handles of any open interfaces leave the registry. It then destroys the
// registry, so no handle carries into the next test.
class SystemModuleTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (system) {
            system->Close();
        }
        CHandleRegistry::Destroy();
    }

    // An open, registered system that will list `count` interfaces once updated.
    TestSystem& OpenSystem(int count) {
        // Interface i gets the ID "if<i>" and the display name "Interface <i>". The system lists
        // them only after an update, which a test runs itself or through OpenInterface.
        std::vector<boost::shared_ptr<IEnumerationInfo>> infos;
        for (int i = 0; i < count; ++i) {
            infos.push_back(MakeInterfaceInfo("if" + std::to_string(i), "Interface " + std::to_string(i)));
        }
        // Calling this again replaces the held system. TearDown only closes the one held last, so
        // a test that opens several closes the earlier ones itself.
        system = boost::make_shared<TestSystem>(infos, discovery);
        EXPECT_EQ(system->Open(), GC_ERR_SUCCESS);
        // The registered handle is written back into the system, so interfaces it opens report it
        // as their parent handle.
        system->SetHandle(CHandleRegistry::Instance().RegisterModule(system));
        return *system;
    }

    Discovery discovery;
    boost::shared_ptr<TestSystem> system;
};

TEST_F(SystemModuleTest, FixedRegisters) {
    TestSystem& tl = OpenSystem(1);
    const struct {
        uint64_t address;
        uint32_t value;
    } numbers[] = {{0x4, 0}, {0xD8, 5}, {0xDC, 1}, {0xE8, 1}, {0xEC, 1}, {0x940, 6}};
    for (const auto& n : numbers) {
        EXPECT_EQ(ReadU32(tl, n.address), n.value) << std::hex << n.address;
    }
    const struct {
        uint64_t address;
        size_t length;
        const char* text;
    } texts[] = {
        {0x48, 64, "Halvik"},
        {0x88, 64, "Brixmo"},
        {0xC8, 16, "1.0.0.0"},
        {0x600, 256, "Halvik XOLM GenTL Producer"},
        {0x700, 64, "Custom"},
        {0x740, 256, "No Interface selected"},
        {0x840, 256, "No interface selected"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(ReadText(tl, t.address, t.length), t.text) << std::hex << t.address;
    }
    // The rest of a text register is zero-filled.
    char vendor[64];
    size_t size = sizeof(vendor);
    tl.ReadPort(0x48, vendor, &size);
    // Six characters of vendor text followed by 58 zero bytes fill the 64-byte register.
    EXPECT_EQ(std::string(vendor, sizeof(vendor)), std::string("Halvik") + std::string(58, '\0'));
}

TEST_F(SystemModuleTest, SelectorChoosesTheInterfaceTexts) {
    TestSystem& tl = OpenSystem(3);
    ASSERT_EQ(tl.UpdateInterfaceList(nullptr, 0), GC_ERR_SUCCESS);
    const struct {
        uint32_t selector;
        const char* id;
        const char* name;
    } cases[] = {
        {1, "if1", "Interface 1"},
        {0, "if0", "Interface 0"},
        {3, "No Interface selected", "No Interface selected"},
    };
    for (const auto& c : cases) {
        WriteU32(tl, 0x8, c.selector);
        EXPECT_EQ(ReadU32(tl, 0x8), c.selector);
        EXPECT_EQ(ReadText(tl, 0x740, 256), c.id) << c.selector;
        EXPECT_EQ(ReadText(tl, 0x840, 256), c.name) << c.selector;
    }
    // The next update lowers an out-of-range selection to the last interface.
    ASSERT_EQ(tl.UpdateInterfaceList(nullptr, 0), GC_ERR_SUCCESS);
    // The selector 3 becomes 2, the index of the last of three interfaces.
    EXPECT_EQ(ReadU32(tl, 0x8), 2u);
}

TEST_F(SystemModuleTest, SelectorMaximumFollowsTheList) {
    for (const int count : {0, 1, 3}) {
        TestSystem& tl = OpenSystem(count);
        tl.UpdateInterfaceList(nullptr, 0);
        // The maximum is count minus one, and 0 for an empty list, so zero interfaces and one
        // interface both read 0.
        EXPECT_EQ(ReadU32(tl, 0xC), count == 0 ? 0u : static_cast<uint32_t>(count - 1)) << count;
        // Closed here because the next OpenSystem replaces the held system.
        tl.Close();
    }
}

TEST_F(SystemModuleTest, PartialSelectorWritesAndOversizedOnes) {
    TestSystem& tl = OpenSystem(3);
    tl.UpdateInterfaceList(nullptr, 0);
    // The high half is 1 and the low half 0 before the partial write.
    WriteU32(tl, 0x8, 0x00010000);
    // A 2-byte write changes the low half; the hook takes the whole register.
    const uint16_t low = 2;
    size_t size = sizeof(low);
    ASSERT_EQ(tl.WritePort(0x8, &low, &size), GC_ERR_SUCCESS);
    // The two bytes at 0x8 form the register's low half, so the port keeps the value least
    // significant byte first.
    EXPECT_EQ(ReadU32(tl, 0x8), 0x00010002u);
    // The hook sees the whole value 0x00010002, an index far past the last interface 2, so the
    // placeholder shows.
    EXPECT_EQ(ReadText(tl, 0x740, 256), "No Interface selected");

    WriteU32(tl, 0x8, 1);
    const uint64_t wide = 2;
    size = sizeof(wide);
    // An 8-byte write to the 4-byte register throws std::out_of_range instead of returning an
    // error code, and the message names the register by its address.
    try {
        tl.WritePort(0x8, &wide, &size);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Register 8 write access range error.");
    }
    // The rejected write leaves both the selector and its text as they were.
    EXPECT_EQ(ReadU32(tl, 0x8), 1u);
    EXPECT_EQ(ReadText(tl, 0x740, 256), "if1");
}

TEST_F(SystemModuleTest, UpdateCommandRunsTheUpdateAndReadsBackZero) {
    TestSystem& tl = OpenSystem(2);
    // Writing the command value 1 runs the list update at once, counted in updates, with no prior
    // UpdateInterfaceList call.
    WriteU32(tl, 0x44, 1);
    EXPECT_EQ(tl.updates, 1);
    uint32_t count = 0;
    ASSERT_EQ(tl.GetNumInterfaces(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 2u);
    // A GenApi command polls its register until it reads something else than the
    // command value: the register reads 0 once the update has run.
    EXPECT_EQ(ReadU32(tl, 0x44), 0u);
}

TEST_F(SystemModuleTest, InterfaceQueriesAndTheirErrors) {
    TestSystem& tl = OpenSystem(1);
    INFO_DATATYPE type = 0;
    char text[64] = {};
    size_t size = sizeof(text);
    // Info queries need a list update first, so even a valid ID gives GC_ERR_NOT_INITIALIZED
    // before one has run.
    EXPECT_EQ(tl.GetInterfaceInfo("if0", INTERFACE_INFO_ID, &type, text, &size), GC_ERR_NOT_INITIALIZED);
    tl.UpdateInterfaceList(nullptr, 0);
    EXPECT_EQ(tl.GetInterfaceInfo("nope", INTERFACE_INFO_ID, &type, text, &size), GC_ERR_INVALID_ID);
    EXPECT_EQ(tl.GetInterfaceInfo("if0", INTERFACE_INFO_DISPLAYNAME, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Interface 0");
    // An unknown ID and a listed but unopened one both give GC_ERR_INVALID_PARAMETER here, not
    // GC_ERR_INVALID_ID.
    EXPECT_EQ(tl.CloseInterface("nope"), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(tl.CloseInterface("if0"), GC_ERR_INVALID_PARAMETER) << "listed but not open";

    // GetInterfaceID: size protocol of an ID text.
    size = 0;
    // A null buffer asks only for the size: 4 covers "if0" plus its terminating zero.
    EXPECT_EQ(tl.GetInterfaceID(0, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(tl.GetInterfaceID(0, text, nullptr), GC_ERR_INVALID_PARAMETER);
    size = 3;
    // A 3-byte buffer is one byte short. The call fails and leaves size at 3 rather than reporting
    // the 4 it needs.
    EXPECT_EQ(tl.GetInterfaceID(0, text, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 3u);
    size = sizeof(text);
    EXPECT_EQ(tl.GetInterfaceID(0, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "if0");
    EXPECT_EQ(size, 4u);
    // With one interface, only index 0 exists.
    EXPECT_EQ(tl.GetInterfaceID(1, text, &size), GC_ERR_INVALID_INDEX);
}

TEST_F(SystemModuleTest, OpenInterfaceUpdatesTheListOnceAndRegistersTheInterface) {
    TestSystem& tl = OpenSystem(1);
    IF_HANDLE handle = nullptr;
    // An unknown ID makes OpenInterface run one list update before it fails with
    // GC_ERR_INVALID_ID.
    EXPECT_EQ(tl.OpenInterface("nope", &handle), GC_ERR_INVALID_ID);
    EXPECT_EQ(tl.updates, 1);
    EXPECT_EQ(tl.OpenInterface("if0", &handle), GC_ERR_SUCCESS);
    EXPECT_EQ(tl.updates, 1) << "listed now: no further update";
    EXPECT_EQ(tl.OpenInterface(nullptr, &handle), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(tl.OpenInterface("if0", nullptr), GC_ERR_INVALID_PARAMETER);

    const auto module = CHandleRegistry::Instance().GetModule(HandleValue(handle));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->GetParentHandle(), tl.GetHandle());
    IF_HANDLE again = nullptr;
    // An open interface cannot be opened a second time until it is closed.
    EXPECT_EQ(tl.OpenInterface("if0", &again), GC_ERR_RESOURCE_IN_USE);

    EXPECT_EQ(tl.CloseInterface("if0"), GC_ERR_SUCCESS);
    EXPECT_FALSE(CHandleRegistry::Instance().GetModule(HandleValue(handle)));
    // After closing, the same ID opens again under a new handle.
    EXPECT_EQ(tl.OpenInterface("if0", &again), GC_ERR_SUCCESS);
    EXPECT_NE(again, handle);
}

TEST_F(SystemModuleTest, CloseClosesTheInterfacesAndRemovesTheHandles) {
    TestSystem& tl = OpenSystem(2);
    IF_HANDLE first = nullptr, second = nullptr;
    ASSERT_EQ(tl.OpenInterface("if0", &first), GC_ERR_SUCCESS);
    ASSERT_EQ(tl.OpenInterface("if1", &second), GC_ERR_SUCCESS);
    const auto firstModule =
        boost::dynamic_pointer_cast<IInterface>(CHandleRegistry::Instance().GetModule(HandleValue(first)));
    ASSERT_TRUE(firstModule);
    const uint64_t own = tl.GetHandle();

    // Closing the system closes both open interfaces and removes all three handles, its own
    // included.
    tl.Close();
    EXPECT_EQ(CHandleRegistry::Instance().Count(), 0u);
    EXPECT_FALSE(CHandleRegistry::Instance().GetModule(own));
    uint32_t count = 0;
    // The interface object stays alive through firstModule but is closed, so its queries report
    // GC_ERR_NOT_INITIALIZED, as do the system's own.
    EXPECT_EQ(firstModule->GetNumDevices(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(tl.GetNumInterfaces(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(tl.UpdateInterfaceList(nullptr, 0), GC_ERR_NOT_INITIALIZED);
}

}  // namespace

namespace {

// No fixture runs here, so the final Destroy clears the registry that Instance() hands out for the
// count check.
TEST(ModuleTreeTeardownTest, DestroyingTheRegistryReleasesAnOpenTree) {
    // The library closing down with everything still open: the registry releases
    // the modules, which close their children and find their handles gone.
    Discovery discovery;
    // The discovery lists cam0 so that the interface can open it.
    discovery.devices = {MakeDeviceInfo("cam0")};
    // A weak pointer lets the test see whether the stream module is freed, without keeping it
    // alive.
    boost::weak_ptr<IStream> stream;
    {
        auto system = boost::make_shared<TestSystem>(
            std::vector<boost::shared_ptr<IEnumerationInfo>>{MakeInterfaceInfo("if0", "MIPI CSI-2")}, discovery);
        ASSERT_EQ(system->Open(), GC_ERR_SUCCESS);
        system->SetHandle(CHandleRegistry::Instance().RegisterModule(system));
        IF_HANDLE iface = nullptr;
        ASSERT_EQ(system->OpenInterface("if0", &iface), GC_ERR_SUCCESS);
        auto ifModule =
            boost::dynamic_pointer_cast<IInterface>(CHandleRegistry::Instance().GetModule(HandleValue(iface)));
        DEV_HANDLE device = nullptr;
        ASSERT_EQ(ifModule->OpenDevice("cam0", DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);
        auto devModule =
            boost::dynamic_pointer_cast<IDevice>(CHandleRegistry::Instance().GetModule(HandleValue(device)));
        DS_HANDLE ds = nullptr;
        ASSERT_EQ(devModule->OpenDataStream("Stream0", &ds), GC_ERR_SUCCESS);
        stream = boost::dynamic_pointer_cast<IStream>(CHandleRegistry::Instance().GetModule(HandleValue(ds)));
        // The four handles are the system, interface, device and stream.
        EXPECT_EQ(CHandleRegistry::Instance().Count(), 4u);
    }
    // The block has dropped the test's own shared pointers, so the stream expiring here shows that
    // the registry's release frees the whole tree.
    CHandleRegistry::Destroy();
    EXPECT_TRUE(stream.expired());
    EXPECT_EQ(CHandleRegistry::Instance().Count(), 0u);
    CHandleRegistry::Destroy();
}

}  // namespace
