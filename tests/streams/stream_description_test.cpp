// The stream's register space against the stream description it serves.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "streams/TestStream.h"
#include "support/GenApiXml.h"

namespace {

// The stream's single port URL gives the location and length of its XML description. The test then
// reads and writes back every IntReg and StringReg that the description places on StreamPort below
// 0xA00.
TEST(StreamDescriptionTest, EveryDescribedRegisterIsServed) {
    TestStream stream("Halvik XOLM GenTL Stream Port");
    ASSERT_EQ(stream.Open(), GC_ERR_SUCCESS);
    uint32_t urls = 0;
    ASSERT_EQ(stream.GetNumPortURLs(&urls), GC_ERR_SUCCESS);
    ASSERT_EQ(urls, 1u);

    // size is in and out here: the buffer's capacity goes in, and the length written comes back.
    std::vector<char> url(256);
    size_t size = url.size();
    ASSERT_EQ(stream.GetPortURL(url.data(), &size), GC_ERR_SUCCESS);
    // local:///GenTLStream.xml;1000;<size>
    const std::string text(url.data());
    // rfind with position 0 can match only at the start, so this checks that the URL begins with
    // the expected prefix.
    ASSERT_EQ(text.rfind("local:///GenTLStream.xml;1000;", 0), 0u) << text;
    // The field after the last ';' is the description's length in hexadecimal. For example, a URL
    // ending in ";2A3F" gives 10815 bytes.
    const size_t length = std::stoul(text.substr(text.rfind(';') + 1), nullptr, 16);
    std::vector<char> xml(length);
    size = length;
    // The URL's middle field, 1000, is read as the hexadecimal address 0x1000 where the
    // description starts.
    ASSERT_EQ(stream.ReadPort(0x1000, xml.data(), &size), GC_ERR_SUCCESS);
    const genapi_xml::Document document = genapi_xml::Parse(xml.data(), xml.size());

    int served = 0;
    for (const char* type : {"IntReg", "StringReg"}) {
        for (const genapi_xml::Node* node : document.OfType(type)) {
            const uint64_t address = genapi_xml::ParseNumber(node->Child("Address"));
            if (node->Child("pPort") != "StreamPort" || address >= 0xA00) {
                continue;  // the statistics block belongs to the camera's stream, if to any
            }
            // Length and Address go through ParseNumber, so hexadecimal texts such as "0x4" are
            // accepted.
            std::vector<uint8_t> bytes(genapi_xml::ParseNumber(node->Child("Length")));
            size = bytes.size();
            EXPECT_EQ(stream.ReadPort(address, bytes.data(), &size), GC_ERR_SUCCESS) << node->name;
            if (node->Child("AccessMode") == "RW") {
                // Writes back the same bytes that were just read, so RW registers keep their
                // values.
                EXPECT_EQ(stream.WritePort(address, bytes.data(), &size), GC_ERR_SUCCESS) << node->name;
            }
            ++served;
        }
    }
    // Exactly 16 registers must pass the filter above. A description that gains or loses one fails
    // here.
    EXPECT_EQ(served, 16);
}

}  // namespace
