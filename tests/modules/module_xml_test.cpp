// Each module's register space against the GenApi document it serves: every
// register node of the module's port must be a declared register with the
// node's address, length and access, apart from the documented differences.
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "capi/HandleRegistry.h"
#include "framework/RegisterMap.h"
#include "modules/ModuleFixtures.h"
#include "support/GenApiXml.h"

namespace {

using namespace fixture;

// Reaches the map's register look-up from outside.
struct RegisterProbe : CRegisterMap {
    static const RegisterRecord* Find(CRegisterMap& map, uint64_t address, uint64_t& start) {
        return (map.*(&RegisterProbe::FindRegister))(address, start);
    }
};

// The document a port serves, read through its URL and its port.
std::string ServedDocument(IPort& port) {
    char url[256] = {};
    size_t size = sizeof(url);
    EXPECT_EQ(port.GetPortURL(url, &size), GC_ERR_SUCCESS);
    // local:///<file>;<address>;<size>, both numbers in hexadecimal
    const std::string text(url);
    const size_t first = text.find(';'), second = text.find(';', first + 1);
    const uint64_t address = std::strtoull(text.substr(first + 1, second - first - 1).c_str(), nullptr, 16);
    size_t length = std::strtoull(text.substr(second + 1).c_str(), nullptr, 16);
    std::string document(length, '\0');
    EXPECT_EQ(port.ReadPort(address, &document[0], &length), GC_ERR_SUCCESS);
    return document;
}

uint32_t AccessBits(const std::string& mode) {
    return mode == "RO" ? CRegisterMap::kReadOnly : mode == "WO" ? CRegisterMap::kWriteOnly : CRegisterMap::kReadWrite;
}

struct ModuleCase {
    const char* name;
    const char* port;  // the document's port node of the module's register space
    // Register nodes the module does not declare, and nodes whose declared access
    // differs from the document (the declared one is enforced).
    std::set<std::string> undeclared;
    std::map<std::string, uint32_t> declaredAccess;
};

void CheckAgainstDocument(IPort& port, CRegisterMap& map, const ModuleCase& c) {
    const std::string text = ServedDocument(port);
    const genapi_xml::Document document = genapi_xml::Parse(text.data(), text.size());
    int checked = 0;
    for (const genapi_xml::Node& node : document.nodes) {
        if (!node.Has("Address") || node.Child("pPort") != c.port) {
            continue;
        }
        const uint64_t address = genapi_xml::ParseNumber(node.Child("Address"));
        const uint64_t length = genapi_xml::ParseNumber(node.Child("Length"));
        uint64_t start = 0;
        const CRegisterMap::RegisterRecord* record = RegisterProbe::Find(map, address, start);
        if (c.undeclared.count(node.name) != 0) {
            // 0x58C lies inside the 64-byte serial number register 0x550.
            EXPECT_TRUE(record == nullptr || start != address) << c.name << " " << node.name;
            continue;
        }
        ++checked;
        ASSERT_NE(record, nullptr) << c.name << " " << node.name << " is not declared";
        EXPECT_EQ(start, address) << c.name << " " << node.name;
        EXPECT_EQ(record->bytes.size(), (length + 3) / 4 * 4) << c.name << " " << node.name;
        const auto access = c.declaredAccess.find(node.name);
        const uint32_t expected =
            access != c.declaredAccess.end() ? access->second : AccessBits(node.Child("AccessMode"));
        EXPECT_EQ(record->access, expected) << c.name << " " << node.name;
    }
    EXPECT_GT(checked, 10) << c.name;
}

class ModuleDocumentTest : public ::testing::Test {
protected:
    void TearDown() override { CHandleRegistry::Destroy(); }
    Discovery discovery;
};

TEST_F(ModuleDocumentTest, SystemRegistersMatchTheSystemDocument) {
    TestSystem system({MakeInterfaceInfo("if0", "MIPI CSI-2")}, discovery);
    ASSERT_EQ(system.Open(), GC_ERR_SUCCESS);
    CheckAgainstDocument(system, system.Registers(),
                         {"system", "TLPort", {}, {{"InterfaceSelector_MaxReg", CRegisterMap::kReadOnly}}});
}

TEST_F(ModuleDocumentTest, InterfaceRegistersMatchTheInterfaceDocument) {
    TestInterface iface(MakeInterfaceInfo("if0", "MIPI CSI-2"), 0x10, discovery);
    ASSERT_EQ(iface.Open(), GC_ERR_SUCCESS);
    CheckAgainstDocument(
        iface, iface.Registers(),
        {"interface",
         "InterfacePort",
         {"DeviceDisplayName_Reg", "GevDeviceIPAddress_Reg", "GevDeviceSubnetMask_Reg", "GevDeviceMACAddress_Reg"},
         {{"DeviceSelectorMax_Reg", CRegisterMap::kReadOnly}}});
}

TEST_F(ModuleDocumentTest, DeviceRegistersMatchTheDeviceDocument) {
    TestDevice device(MakeDeviceInfo("cam0"), 0x20, DEVICE_ACCESS_CONTROL, discovery);
    ASSERT_EQ(device.Open(), GC_ERR_SUCCESS);
    CheckAgainstDocument(device, device.Registers(),
                         {"device", "DevicePort", {}, {{"StreamSelectorMax_Reg", CRegisterMap::kReadWrite}}});
}

}  // namespace
