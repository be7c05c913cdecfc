// The GenApi schema check of tests/support on small documents: each case breaks
// one rule of the GenApi 1.1 schema or its keys in an otherwise valid document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GenApiXml.h"

namespace {

// The root element with every attribute the schema check reads; RootAttributesFollowTheSchema
// edits one attribute of this text per case, so each text a case replaces must occur here as
// written.
const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<RegisterDescription xmlns=\"http://www.genicam.org/GenApi/Version_1_1\" ModelName=\"Check\" "
    "VendorName=\"Halvik\" StandardNameSpace=\"None\" SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" "
    "SchemaSubMinorVersion=\"0\" MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\" "
    "ProductGuid=\"3f6c1d2a-8b4e-4c71-a5d9-0e2b7f41c6a3\" VersionGuid=\"b81e4a07-52cd-4f3b-9a6e-d4c0f7182e59\">\n";

// A category, a selector with its entries, an indexed register behind an integer
// that follows the selector, and the port.
const char kNodes[] =
    "<Category Name=\"Root\"><pFeature>Selector</pFeature><pFeature>Ratio</pFeature></Category>\n"
    "<Enumeration Name=\"Selector\">"
    "<EnumEntry Name=\"Red\"><Value>0</Value></EnumEntry><EnumEntry Name=\"Off\"><Value>1</Value></EnumEntry>"
    "<Value>0</Value><pSelected>Ratio</pSelected></Enumeration>\n"
    "<Enumeration Name=\"Mode\"><EnumEntry Name=\"Off\"><Value>0</Value></EnumEntry>"
    "<pValue>ModeReg</pValue></Enumeration>\n"
    "<IntSwissKnife Name=\"SelectorIndex\"><pVariable Name=\"S\">Selector</pVariable><Formula>S</Formula>"
    "</IntSwissKnife>\n"
    "<Integer Name=\"Ratio\"><pValue>RatioReg</pValue><Min>0</Min><Max>100</Max></Integer>\n"
    "<IntReg Name=\"RatioReg\"><Address>0x100</Address><pIndex Offset=\"4\">SelectorIndex</pIndex>"
    "<Length>4</Length><AccessMode>RW</AccessMode><pPort>Port</pPort><Cachable>NoCache</Cachable>"
    "<PollingTime>1000</PollingTime><pInvalidator>ModeReg</pInvalidator><Sign>Unsigned</Sign>"
    "<Endianess>LittleEndian</Endianess></IntReg>\n"
    "<IntReg Name=\"ModeReg\"><Address>0x200</Address><Length>4</Length><AccessMode>RW</AccessMode>"
    "<pPort>Port</pPort></IntReg>\n"
    "<StringReg Name=\"TextReg\"><Address>0x300</Address><Length>16</Length><AccessMode>RO</AccessMode>"
    "<pPort>Port</pPort></StringReg>\n"
    "<Port Name=\"Port\"/>\n";

// Wraps the node text in one Group and closes the root, so every node gets that group's comment.
// Both parts default to the valid fixture, and a test passes an edited copy of only one of them.
std::string Document(const std::string& nodes = kNodes, const std::string& head = kHead) {
    return head + "<Group Comment=\"All\">\n" + nodes + "</Group>\n</RegisterDescription>\n";
}

// Replaces only the first occurrence of from. A from that is missing throws, because returning the
// text unchanged would make the case check the valid fixture and see zero problems instead of
// naming the missing text.
std::string Replaced(const std::string& text, const std::string& from, const std::string& to) {
    std::string result = text;
    const size_t at = result.find(from);
    if (at == std::string::npos) {
        throw std::logic_error("fixture has no " + from);
    }
    return result.replace(at, from.size(), to);
}

// Baseline for the other two tests: each of their cases relies on this document reporting nothing,
// so the one problem seen after an edit comes from that edit.
TEST(GenApiSchemaCheckTest, TheFixtureIsValid) {
    // Entry names repeat across enumerations: GenApi scopes them to their enumeration.
    EXPECT_EQ(genapi_xml::CheckSchema(Document()), std::vector<std::string>{});
}

// One edit of kNodes. The first occurrence of from picks the node the edit lands in; for example,
// the AccessMode RO text occurs only in the StringReg.
struct BrokenCase {
    const char* name;
    std::string from;
    std::string to;
    const char* problem;  // part of the one reported problem
};

TEST(GenApiSchemaCheckTest, EachBrokenRuleIsReported) {
    // Each case breaks one rule. The rules covered are element order within a kind (an IntReg must
    // open with Address, and Symbolic may not come before an entry's Value), required elements,
    // allowed values, known node kinds, and the keys. The duplicate-entry case repeats Red inside
    // Selector, while the fixture's Off in both Selector and Mode stays valid.
    const BrokenCase cases[] = {
        {"pInvalidator before Address", "<IntReg Name=\"RatioReg\"><Address>",
         "<IntReg Name=\"RatioReg\"><pInvalidator>ModeReg</pInvalidator><Address>", "pInvalidator"},
        {"Sign before the register elements", "<IntReg Name=\"ModeReg\"><Address>",
         "<IntReg Name=\"ModeReg\"><Sign>Unsigned</Sign><Address>", "Sign"},
        {"register without a port", "<AccessMode>RO</AccessMode><pPort>Port</pPort>", "<AccessMode>RO</AccessMode>",
         "StringReg"},
        {"Streamable after the value", "<pValue>RatioReg</pValue><Min>",
         "<pValue>RatioReg</pValue><Streamable>Yes</Streamable><Min>", "Streamable"},
        {"common element after a kind's own", "<Category Name=\"Root\"><pFeature>Selector</pFeature>",
         "<Category Name=\"Root\"><pFeature>Selector</pFeature><ToolTip>t</ToolTip>", "ToolTip"},
        {"entry value after Symbolic", "<EnumEntry Name=\"Red\"><Value>0</Value>",
         "<EnumEntry Name=\"Red\"><Symbolic>Red</Symbolic><Value>0</Value>", "Symbolic"},
        {"unknown access mode", "<AccessMode>RO</AccessMode>", "<AccessMode>R</AccessMode>", "AccessMode"},
        {"node kind outside the schema", "<Port Name=\"Port\"/>", "<Port Name=\"Port\"/><SmartFeature Name=\"S\"/>",
         "SmartFeature"},
        {"node without a name", "<Integer Name=\"Ratio\">", "<Integer>", "Name"},
        {"pIndex naming an enumeration", "\">SelectorIndex</pIndex>", "\">Selector</pIndex>",
         "RatioReg: pIndex names Enumeration Selector"},
        {"Integer value from a string register", "<pValue>RatioReg</pValue>", "<pValue>TextReg</pValue>",
         "Ratio: pValue names StringReg TextReg"},
        {"pPort naming a register", "<pPort>Port</pPort></StringReg>", "<pPort>ModeReg</pPort></StringReg>",
         "TextReg: pPort names IntReg ModeReg"},
        {"pointer to no node", "<pInvalidator>ModeReg</pInvalidator>", "<pInvalidator>Nothing</pInvalidator>",
         "names unknown node Nothing"},
        {"two nodes of one name", "<StringReg Name=\"TextReg\">", "<StringReg Name=\"ModeReg\">",
         "duplicate node name ModeReg"},
        {"one entry name twice in an enumeration", "<EnumEntry Name=\"Off\"><Value>1</Value>",
         "<EnumEntry Name=\"Red\"><Value>1</Value>", "Selector: duplicate entry Red"},
    };
    // ASSERT_EQ inside the loop ends the whole test at the first case that reports other than one
    // problem, so later cases do not run; SCOPED_TRACE names the failing case.
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> problems = genapi_xml::CheckSchema(Document(Replaced(kNodes, c.from, c.to)));
        ASSERT_EQ(problems.size(), 1u) << testing::PrintToString(problems);
        // The problem text only has to contain the expected part, such as "RatioReg: pIndex names
        // Enumeration Selector", so the wording around it may vary.
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
}

TEST(GenApiSchemaCheckTest, RootAttributesFollowTheSchema) {
    const struct {
        const char* name;
        std::string from;
        std::string to;
    } cases[] = {
        {"schema minor version", "SchemaMinorVersion=\"1\"", "SchemaMinorVersion=\"0\""},
        {"no product GUID", "ProductGuid=\"3f6c1d2a-8b4e-4c71-a5d9-0e2b7f41c6a3\" ", ""},
        {"malformed GUID", "b81e4a07-52cd", "b81e4a0752cd"},
        {"standard name space", "StandardNameSpace=\"None\"", "StandardNameSpace=\"Custom\""},
        {"unknown attribute", "ModelName=\"Check\"", "ModelName=\"Check\" Model=\"x\""},
    };
    // Each case changes one root attribute while the nodes stay valid, so exactly one problem must
    // come back: a lowered schema minor version, a dropped product GUID, a GUID with one hyphen
    // removed, another standard name space, or an attribute the schema does not list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(genapi_xml::CheckSchema(Document(kNodes, Replaced(kHead, c.from, c.to))).size(), 1u);
    }
    // Text that is not well-formed XML comes back as one problem text, whereas genapi_xml::Parse
    // throws for it.
    EXPECT_EQ(genapi_xml::CheckSchema("<RegisterDescription"), std::vector<std::string>{"not well-formed XML"});
}

}  // namespace
