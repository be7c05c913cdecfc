// The camera description that the port serves against the register space behind
// it: registers the description marks read-only refuse writes, the others take
// back the value they read, and the text registers hold terminated texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "PortFixture.h"
#include "framework/EmbeddedXml.h"
#include "support/GenApiXml.h"

namespace porttest {
namespace {

using PortDescriptionTest = PortFixture;

// Command registers act on every write; they are left out of the write-back.
bool IsCommand(uint64_t address) {
    return address == 0xFFFFFFF0 || (address >= 0x1000192C && address <= 0x10001978);
}

TEST_F(PortDescriptionTest, AccessModesMatchTheRegisterSpace) {
    port = MakePort();
    ASSERT_EQ(port->Open(), GC_ERR_SUCCESS);
    uint64_t documentSize = 0;
    ASSERT_NE(FindEmbeddedXml("genicam.xml", &documentSize), nullptr);
    std::vector<char> text(documentSize);
    ASSERT_EQ(Read(0xC0000000, text.data(), text.size()), GC_ERR_SUCCESS);
    const genapi_xml::Document document = genapi_xml::Parse(text.data(), text.size());

    // Registers that refuse the write-back at open for a reason of their own.
    const std::set<uint64_t> lockedAtOpen = {0x10000808};  // Gamma, while the colour space is sRGB
    int readOnly = 0;
    int readWrite = 0;
    for (const char* type : {"IntReg", "StringReg"}) {
        for (const genapi_xml::Node* reg : document.OfType(type)) {
            const uint64_t address = genapi_xml::ParseNumber(reg->Child("Address"));
            const size_t length = genapi_xml::ParseNumber(reg->Child("Length"));
            SCOPED_TRACE(reg->name + " at " + std::to_string(address));
            std::vector<uint8_t> value(length);
            ASSERT_EQ(Read(address, value.data(), length), GC_ERR_SUCCESS);
            if (IsCommand(address)) {
                EXPECT_EQ(reg->Child("AccessMode"), "RW");
                continue;
            }
            const GC_ERROR write = Write(address, value.data(), length);
            if (reg->Child("AccessMode") == "RO") {
                ++readOnly;
                EXPECT_EQ(write, GC_ERR_ERROR);
            } else if (lockedAtOpen.count(address) == 0) {
                ++readWrite;
                EXPECT_EQ(write, GC_ERR_SUCCESS);
            }
            if (reg->type == "StringReg") {
                EXPECT_NE(std::find(value.begin(), value.end(), 0), value.end()) << "text without NUL";
            }
        }
    }
    EXPECT_GT(readOnly, 0);
    EXPECT_GT(readWrite, 0);
}

}  // namespace
}  // namespace porttest
