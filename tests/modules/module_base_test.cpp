// Module and port base: life of a module (created closed, opened, registered,
// given its handle, closed again) and the port operations around it.
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "capi/HandleRegistry.h"
#include "framework/DefaultPort.h"
#include "framework/InfoString.h"
#include "gentl/GenTLPrivate.h"
#include "modules/ModuleFixtures.h"

namespace {

using namespace fixture;

// One module of each kind, with its own open.
struct ModuleUnderTest {
    // Label streamed into failure messages.
    const char* name;
    boost::shared_ptr<IModule> module;
    // Open and close are lambdas that capture the concrete shared_ptr, so they keep the module
    // alive and call its own `Open` and `Close`.
    std::function<GC_ERROR()> open;
    std::function<void()> close;
};

class ModuleLifeTest : public ::testing::Test {
protected:
    // Modules here are registered by the tests themselves, so the registry is destroyed after each
    // one.
    void TearDown() override { CHandleRegistry::Destroy(); }

    // Builds a system with parent 0, an interface with parent 0x10 and a device with parent 0x20,
    // all still closed and sharing the fixture's Discovery. That Discovery lists one device,
    // "cam0". `ParentHandleIsTheOneGivenAtConstruction` relies on this order.
    std::vector<ModuleUnderTest> MakeModules() {
        discovery.devices = {MakeDeviceInfo("cam0")};
        auto system = boost::make_shared<TestSystem>(
            std::vector<boost::shared_ptr<IEnumerationInfo>>{MakeInterfaceInfo("if0", "MIPI CSI-2")}, discovery);
        auto iface = boost::make_shared<TestInterface>(MakeInterfaceInfo("if0", "MIPI CSI-2"), 0x10, discovery);
        auto device = boost::make_shared<TestDevice>(MakeDeviceInfo("cam0"), 0x20, DEVICE_ACCESS_EXCLUSIVE, discovery);
        return {
            {"system", system, [system] { return system->Open(); }, [system] { system->Close(); }},
            {"interface", iface, [iface] { return iface->Open(); }, [iface] { iface->Close(); }},
            {"device", device, [device] { return device->Open(); }, [device] { device->Close(); }},
        };
    }

    Discovery discovery;
};

// Every port operation and the event registration of a closed module.
void ExpectClosed(IModule& module, const char* name) {
    // `four` is the read and write length, 4 bytes for a uint32_t.
    uint32_t count = 0;
    INFO_DATATYPE type = 0;
    char buffer[64] = {};
    size_t size = sizeof(buffer);
    uint32_t value = 0;
    size_t four = 4;
    EVENT_HANDLE event = nullptr;
    // Every port call, including `ReadPort` and `WritePort`, returns `NOT_INITIALIZED` rather than
    // throwing, both before the first open and after a close.
    EXPECT_EQ(module.GetNumPortURLs(&count), GC_ERR_NOT_INITIALIZED) << name;
    EXPECT_EQ(module.GetPortInfo(PORT_INFO_ID, &type, buffer, &size), GC_ERR_NOT_INITIALIZED) << name;
    EXPECT_EQ(module.GetPortURL(buffer, &size), GC_ERR_NOT_INITIALIZED) << name;
    EXPECT_EQ(module.GetPortURLInfo(0, URL_INFO_URL, &type, buffer, &size), GC_ERR_NOT_INITIALIZED) << name;
    EXPECT_EQ(module.ReadPort(0x0, &value, &four), GC_ERR_NOT_INITIALIZED) << name;
    EXPECT_EQ(module.WritePort(0x0, &value, &four), GC_ERR_NOT_INITIALIZED) << name;
    EXPECT_EQ(module.RegisterEvent(EVENT_MODULE, &event), GC_ERR_NOT_INITIALIZED) << name;
    EXPECT_EQ(module.UnregisterEvent(EVENT_MODULE), GC_ERR_NOT_INITIALIZED) << name;
}

TEST_F(ModuleLifeTest, CreatedClosedOpenedRegisteredAndClosedAgain) {
    for (ModuleUnderTest& m : MakeModules()) {
        IModule& module = *m.module;
        ExpectClosed(module, m.name);
        // A new module has handle 0.
        EXPECT_EQ(module.GetHandle(), 0u) << m.name;

        ASSERT_EQ(m.open(), GC_ERR_SUCCESS) << m.name;
        // Opening leaves the handle at 0; it is set only from `RegisterModule`.
        EXPECT_EQ(module.GetHandle(), 0u) << m.name << ": the handle comes after the open";
        const uint64_t handle = CHandleRegistry::Instance().RegisterModule(m.module);
        module.SetHandle(handle);
        EXPECT_EQ(module.GetHandle(), handle) << m.name;

        uint32_t count = 0;
        // An open module serves exactly one URL, so index 1 is `INVALID_INDEX`.
        EXPECT_EQ(module.GetNumPortURLs(&count), GC_ERR_SUCCESS) << m.name;
        EXPECT_EQ(count, 1u) << m.name;
        INFO_DATATYPE type = 0;
        char text[128] = {};
        size_t size = sizeof(text);
        EXPECT_EQ(module.GetPortURLInfo(1, URL_INFO_URL, &type, text, &size), GC_ERR_INVALID_INDEX) << m.name;
        EVENT_HANDLE event = nullptr;
        // While open, event registration answers `NOT_IMPLEMENTED` instead of `NOT_INITIALIZED`.
        EXPECT_EQ(module.RegisterEvent(EVENT_MODULE, &event), GC_ERR_NOT_IMPLEMENTED) << m.name;
        EXPECT_EQ(module.UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_NOT_IMPLEMENTED) << m.name;

        // Close unregisters the module but leaves its stored handle value unchanged.
        m.close();
        ExpectClosed(module, m.name);
        EXPECT_FALSE(CHandleRegistry::Instance().GetModule(handle)) << m.name << ": close removes the handle";
        EXPECT_EQ(module.GetHandle(), handle) << m.name << ": the handle value stays";
    }
}

TEST_F(ModuleLifeTest, ParentHandleIsTheOneGivenAtConstruction) {
    const auto modules = MakeModules();
    // This is the order `MakeModules` returns: system, interface, device.
    const uint64_t parents[] = {0, 0x10, 0x20};
    for (size_t i = 0; i < modules.size(); ++i) {
        EXPECT_EQ(modules[i].module->GetParentHandle(), parents[i]) << modules[i].name;
    }
}

TEST_F(ModuleLifeTest, PortInformationOutlivesTheClose) {
    for (ModuleUnderTest& m : MakeModules()) {
        ASSERT_EQ(m.open(), GC_ERR_SUCCESS);
        INFO_DATATYPE type = 0;
        char text[64] = {};
        size_t size = sizeof(text);
        // While open, each module's port vendor reads "Halvik".
        EXPECT_EQ(m.module->GetPortInfo(PORT_INFO_VENDOR, &type, text, &size), GC_ERR_SUCCESS) << m.name;
        EXPECT_STREQ(text, "Halvik") << m.name;
        m.close();
        // Size is reset because the first call overwrote it. After close the same query answers
        // `NOT_INITIALIZED`.
        size = sizeof(text);
        EXPECT_EQ(m.module->GetPortInfo(PORT_INFO_VENDOR, &type, text, &size), GC_ERR_NOT_INITIALIZED) << m.name;
    }
}

TEST_F(ModuleLifeTest, ModuleWithoutDocumentServesNoUrl) {
    // Set before the modules are made and opened.
    discovery.withoutDocuments = true;
    for (ModuleUnderTest& m : MakeModules()) {
        ASSERT_EQ(m.open(), GC_ERR_SUCCESS) << m.name;
        uint32_t count = 7;
        // count starts at 7 so a reported 0 is visible.
        EXPECT_EQ(m.module->GetNumPortURLs(&count), GC_ERR_SUCCESS);
        EXPECT_EQ(count, 0u) << m.name;
        char url[8];
        // The buffer is filled with 'x' so the two NUL bytes must come from the call, which
        // reports a size of 2.
        memset(url, 'x', sizeof(url));
        size_t size = sizeof(url);
        EXPECT_EQ(m.module->GetPortURL(url, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(size, 2u) << m.name;
        EXPECT_EQ(url[0], '\0');
        EXPECT_EQ(url[1], '\0');
    }
}

// 0x30000 is not declared, so `ReadPort` throws `std::invalid_argument` with the address in
// decimal, 196608. The module is still open afterwards.
TEST_F(ModuleLifeTest, ReadOfAnUndeclaredAddressThrowsAndTheModuleStaysOpen) {
    for (ModuleUnderTest& m : MakeModules()) {
        ASSERT_EQ(m.open(), GC_ERR_SUCCESS);
        uint32_t value = 0;
        size_t size = 4;
        try {
            m.module->ReadPort(0x30000, &value, &size);
            ADD_FAILURE() << m.name << ": no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Register 196608 is not available.") << m.name;
        }
        uint32_t count = 0;
        EXPECT_EQ(m.module->GetNumPortURLs(&count), GC_ERR_SUCCESS) << m.name;
    }
}

TEST_F(ModuleLifeTest, SecondOpenFailsOnItsFirstRegisterAndKeepsTheModuleOpen) {
    for (ModuleUnderTest& m : MakeModules()) {
        ASSERT_EQ(m.open(), GC_ERR_SUCCESS);
        // The second open throws `runtime_error` rather than returning a status, and the module
        // still answers as open.
        EXPECT_THROW(m.open(), std::runtime_error) << m.name;
        uint32_t count = 0;
        EXPECT_EQ(m.module->GetNumPortURLs(&count), GC_ERR_SUCCESS) << m.name;
    }
}

// A stand-alone port over the base, with the framework's default port information.
class StandalonePort : public CDefaultPort<IPort> {
public:
    // Only port information is under test, so both port accesses answer `NOT_IMPLEMENTED`.
    GC_ERROR WritePort(uint64_t, const void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR ReadPort(uint64_t, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    // Takes the base's mutex, calls the base `Open`, then sets `isOpen`. The port answers
    // `GetNumPortURLs` with `NOT_INITIALIZED` before this call and again after `Close`.
    GC_ERROR OpenPort() {
        Lock lock(mutex);
        const GC_ERROR status = Open();
        isOpen = true;
        return status;
    }
    // Exposes the base's `portInfo` so `GetInfoString` can read the default strings.
    boost::shared_ptr<IEnumerationInfo> Info() { return portInfo; }
};

TEST(DefaultPortTest, DefaultPortInformation) {
    StandalonePort port;
    uint32_t count = 0;
    EXPECT_EQ(port.GetNumPortURLs(&count), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(port.OpenPort(), GC_ERR_SUCCESS);
    struct Case {
        PORT_INFO_CMD command;
        const char* text;
    } const cases[] = {
        {PORT_INFO_ID, "DefaultPort"}, {PORT_INFO_MODULE, "PortModule"},    {PORT_INFO_PORTNAME, "Port"},
        {PORT_INFO_VENDOR, "OEM"},     {PORT_INFO_MODEL, "GenTL Producer"}, {PORT_INFO_VERSION, "1.0.0.0"},
        {PORT_INFO_TLTYPE, "Custom"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetInfoString(port.Info(), c.command, false), c.text) << c.command;
    }
    bool8_t little = 0;
    INFO_DATATYPE type = 0;
    // `PORT_INFO_LITTLE_ENDIAN` answers a one-byte `bool8_t`, so a size of 1 is enough; it reads
    // 1.
    size_t size = 1;
    EXPECT_EQ(port.GetPortInfo(PORT_INFO_LITTLE_ENDIAN, &type, &little, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(little, 1);
    port.Close();
    EXPECT_EQ(port.GetNumPortURLs(&count), GC_ERR_NOT_INITIALIZED);
}

// `GetInfoString` returns "" in four cases: a private command asked publicly, an `INT32` answer,
// an unknown command (9999) and null info.
TEST(GetInfoStringTest, AnswersOnlyStrings) {
    const auto device = MakeDeviceInfo("cam0", "Halvik", "Brixmo", "S-17");
    struct Case {
        boost::shared_ptr<IEnumerationInfo> info;
        uint32_t command;
        bool isPrivate;
        const char* text;
    } const cases[] = {
        {device, DEVICE_INFO_VENDOR, false, "Halvik"},
        {device, DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true, "S-17"},
        {device, DEVICE_PRIVATE_INFO_SERIAL_NUMBER, false, ""},  // a private command asked publicly
        {device, DEVICE_INFO_ACCESS_STATUS, false, ""},          // an INT32 answer
        {device, 9999, false, ""},
        {nullptr, DEVICE_INFO_VENDOR, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetInfoString(c.info, c.command, c.isPrivate), c.text) << c.command;
    }
    // `GetInfoInt32` returns 5 for the private TL type value and 0 for a string command such as
    // the vendor.
    EXPECT_EQ(GetInfoInt32(device, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true), 5);
    EXPECT_EQ(GetInfoInt32(device, DEVICE_INFO_VENDOR, false), 0);
}

}  // namespace
