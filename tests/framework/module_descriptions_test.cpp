// The four module descriptions as served: valid GenApi 1.1 and, register by
// register and feature by feature, the layout the modules implement.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/EmbeddedXml.h"
#include "framework/ModuleLayouts.h"
#include "support/GenApiXml.h"

namespace {

using genapi_xml::Document;
using genapi_xml::Node;
using genapi_xml::ParseNumber;
using module_layouts::Description;
using module_layouts::Feature;
using module_layouts::kDevice;
using module_layouts::kInterface;
using module_layouts::kStream;
using module_layouts::kSystem;
using module_layouts::Reg;

// Returns the embedded document as a string of exactly its size. A missing resource throws, so a
// wrong name fails the test with a message instead of dereferencing null.
std::string Text(const char* resource) {
    uint64_t size = 0;
    const char* text = FindEmbeddedXml(resource, &size);
    if (text == nullptr) {
        throw std::runtime_error(std::string("no document ") + resource);
    }
    return std::string(text, size);
}

Document Load(const char* resource) {
    const std::string text = Text(resource);
    return genapi_xml::Parse(text.data(), text.size());
}

// Only IntReg and StringReg nodes count as registers in the checks below.
bool IsRegister(const Node& node) {
    return node.type == "IntReg" || node.type == "StringReg";
}

class ModuleDescriptionTest : public testing::TestWithParam<const Description*> {};

TEST_P(ModuleDescriptionTest, IsValidGenApi11) {
    const Description& d = *GetParam();
    // CheckSchema returns the list of schema errors, so an empty vector means the document is
    // valid.
    EXPECT_EQ(genapi_xml::CheckSchema(Text(d.resource)), std::vector<std::string>{});
    const Document doc = Load(d.resource);

    auto attr = [&](const char* name) {
        auto it = doc.rootAttributes.find(name);
        return it == doc.rootAttributes.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(attr("ModelName"), d.modelName);
    EXPECT_EQ(attr("VendorName"), "Halvik");
    EXPECT_EQ(attr("ToolTip"), d.toolTip);
    EXPECT_EQ(attr("StandardNameSpace"), "None");
    EXPECT_EQ(attr("SchemaMajorVersion"), "1");
    EXPECT_EQ(attr("SchemaMinorVersion"), "1");
    EXPECT_EQ(attr("SchemaSubMinorVersion"), "0");
    EXPECT_EQ(attr("MajorVersion"), "1");
    EXPECT_EQ(attr("MinorVersion"), "1");
    EXPECT_EQ(attr("SubMinorVersion"), "2");
    // Both GUIDs must be 36 characters made only of lowercase hex digits and dashes.
    for (const char* guid : {"ProductGuid", "VersionGuid"}) {
        const std::string g = attr(guid);
        EXPECT_EQ(g.size(), 36u) << guid;
        EXPECT_EQ(g.find_first_not_of("0123456789abcdef-"), std::string::npos) << guid;
    }

    std::vector<std::string> ports;
    // Ports are compared in document order, and each one must be invisible.
    for (const Node* port : doc.OfType("Port")) {
        ports.push_back(port->name);
        EXPECT_EQ(port->Child("Visibility"), "Invisible") << port->name;
    }
    EXPECT_EQ(ports, std::vector<std::string>(d.ports.begin(), d.ports.end()));

    const Node* root = doc.Find("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->type, "Category");
    // Every category must impose read-only access.
    for (const Node* category : doc.OfType("Category")) {
        EXPECT_EQ(category->Child("ImposedAccessMode"), "RO") << category->name;
    }
}

// Checks in both directions. Each layout register must exist with the listed address, length,
// access and port, and each register node in the document must appear in the layout, so an extra
// register also fails.
TEST_P(ModuleDescriptionTest, RegistersMatchTheModuleLayout) {
    const Description& d = *GetParam();
    const Document doc = Load(d.resource);
    std::set<std::string> expected;
    for (const Reg& r : d.registers) {
        SCOPED_TRACE(r.name);
        expected.insert(r.name);
        const Node* node = doc.Find(r.name);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(IsRegister(*node));
        EXPECT_EQ(ParseNumber(node->Child("Address")), r.address);
        EXPECT_EQ(ParseNumber(node->Child("Length")), r.length);
        EXPECT_EQ(node->Child("AccessMode"), r.access);
        EXPECT_EQ(node->Child("pPort"), r.port);
        // Little-endian byte order is required only of IntReg nodes.
        if (node->type == "IntReg") {
            EXPECT_EQ(node->Child("Endianess"), "LittleEndian");
        }
    }
    for (const Node& node : doc.nodes) {
        if (IsRegister(node)) {
            EXPECT_EQ(expected.count(node.name), 1u) << "unexpected register " << node.name;
        }
    }
}

TEST_P(ModuleDescriptionTest, FeaturesReadTheirRegisters) {
    const Description& d = *GetParam();
    const Document doc = Load(d.resource);
    for (const Feature& f : d.features) {
        SCOPED_TRACE(f.name);
        const Node* node = doc.Find(f.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->type, f.type);
        EXPECT_EQ(node->Child("DisplayName"), f.displayName);
        EXPECT_EQ(node->Child("Visibility"), f.visibility);
        EXPECT_EQ(node->Child("ImposedAccessMode"), f.imposedAccess);
        EXPECT_EQ(node->Child("pValue"), f.value);
    }
}

// Lists the four descriptions explicitly and names each test after its model name.
INSTANTIATE_TEST_SUITE_P(Modules, ModuleDescriptionTest, testing::Values(&kSystem, &kInterface, &kDevice, &kStream),
                         [](const testing::TestParamInfo<const Description*>& info) {
                             std::string name = info.param->modelName;
                             return name;
                         });

TEST(ModuleDescriptionDetailTest, SelectorsEnumerationsAndFormulas) {
    const Document system = Load("System.xml");
    EXPECT_EQ(system.Find("InterfaceSelector")->Child("pMax"), "InterfaceSelector_MaxReg");
    EXPECT_EQ(system.Find("InterfaceSelector")->Children("pSelected"),
              (std::vector<std::string>{"InterfaceID", "InterfaceDisplayName"}));
    EXPECT_EQ(system.Find("InterfaceUpdateList")->Child("CommandValue"), "1");
    EXPECT_EQ(system.Find("InterfaceSelector_MaxReg")->Child("pInvalidator"), "InterfaceUpdateList_Reg");
    // The TLType entry Custom has the value 6, the same value the system record answers for
    // MODULE_PRIVATE_INFO_TL_TYPE_VALUE.
    const Node* custom = system.Entry("TLType", "Custom");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->Child("Value"), "6");

    const Document interface = Load("Interface.xml");
    const Node* isGev = interface.Find("IsGevInterface");
    ASSERT_NE(isGev, nullptr);
    // IsGevInterface is true when InterfaceType reads 0, and the three GEV features below count as
    // implemented only then.
    EXPECT_EQ(isGev->Child("Formula"), "INTERFACETYPE = 0");
    EXPECT_EQ(isGev->Child("pVariable"), "InterfaceType");
    for (const char* gev : {"GevDeviceIPAddress", "GevDeviceSubnetMask", "GevDeviceMACAddress"}) {
        EXPECT_EQ(interface.Find(gev)->Child("pIsImplemented"), "IsGevInterface") << gev;
    }
    // The interface's DeviceSelector must select exactly ten features.
    EXPECT_EQ(interface.Find("DeviceSelector")->Children("pSelected").size(), 10u);

    const Document device = Load("DeviceMCM.xml");
    EXPECT_EQ(device.Find("EventDeviceLostPort")->Child("EventID"), "1234");
    EXPECT_EQ(device.Find("EventDeviceLostPort")->Child("ImposedAccessMode"), "RO");
    EXPECT_EQ(device.Find("EventDeviceLostValue")->nameSpace, "");
    EXPECT_EQ(device.Find("EventNotificationSelector_Reg")->Child("PollingTime"), "1000");
    EXPECT_EQ(device.Entry("EventNotification", "Once")->Child("Value"), "2");

    const Document stream = Load("DataStreamMCM.xml");
    EXPECT_EQ(stream.Find("StatisticBufferUnderrunCount_Reg")->Child("Sign"), "Signed");
    EXPECT_EQ(stream.Find("StreamBufferAlignment")->Child("Unit"), "Byte");
    // Buffer parameters become locked while automatic buffer properties are on or while the stream
    // is grabbing.
    EXPECT_EQ(stream.Find("BufferParamsIsLocked")->Child("Formula"),
              "(AUTO_BUFFER_PROPERTIES = 1) || (STREAM_IS_GRABBING = 1)");
    EXPECT_EQ(stream.Find("StreamGrabberIsLocked")->Children("pVariable"),
              (std::vector<std::string>{"StreamIsGrabbing", "StatusIsPrepared_Reg"}));
}

}  // namespace
