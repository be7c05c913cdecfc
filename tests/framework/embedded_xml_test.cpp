/*
 * Checks the XML documents compiled into one block: the table that locates each document, the name
 * lookups over that table, and how GetModuleXml gives a port its document together with a URL
 * record. The table rows are first checked against the raw block, so later tests can compare
 * lookups and served documents with plain table entries. GetModuleXml fills a byte vector and a
 * CDefaultUrlInfo whose ID and GetInfo answers must describe the document it carries.
 * CUrlInfoVector then joins such records into one URL list and indexes them one by one.
 */
#include <gtest/gtest.h>

#include <boost/algorithm/hex.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "framework/EmbeddedXml.h"
#include "models/Model.h"
#include "support/Sha1Digest.h"

namespace {

// Hashes the bytes with SHA-1 and writes the 20-byte digest as 40 lowercase hex characters, the
// same form as the table's sha1 field.
std::string Sha1Hex(const char* data, size_t size) {
    const std::vector<uint8_t> digest = test_support::Sha1Digest(data, size);
    std::string text;
    boost::algorithm::hex_lower(digest.begin(), digest.end(), std::back_inserter(text));
    return text;
}

// Walks the rows in order and requires each document to begin right after the NUL that ends the
// one before it. For example, if the first document is 100 bytes long it fills offsets 0 to 99 and
// its NUL sits at 100, so the next row must give offset 101.
TEST(EmbeddedXmlTableTest, RowsDescribeTheBlock) {
    const char* const names[] = {"genicam.xml", "DeviceMCM.xml", "DataStreamMCM.xml", "System.xml", "Interface.xml"};
    ASSERT_EQ(model::kEmbeddedXmlTableSize, 5u);
    uint64_t offset = 0;
    for (size_t i = 0; i < 5; ++i) {
        const model::EmbeddedXmlRow& row = model::kEmbeddedXmlTable[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.name, names[i]);
        EXPECT_EQ(row.offset, offset);
        EXPECT_EQ(row.reserved, 0u);
        const char* text = model::kEmbeddedXmlBlock + row.offset;
        EXPECT_EQ(std::strncmp(text, "<?xml", 5), 0);
        EXPECT_EQ(text[row.size], '\0');
        EXPECT_EQ(std::strlen(text), row.size);  // no NUL inside a document
        EXPECT_EQ(Sha1Hex(text, row.size), row.sha1);
        offset = row.offset + row.size + 1;
    }
}

// On a hit, the row's size comes back through the optional pointer, and the one-argument form
// returns the same pointer as the two-argument form.
TEST(EmbeddedXmlTableTest, LookUpsByResourceName) {
    uint64_t size = 0;
    const char* text = FindEmbeddedXml("System.xml", &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, model::kEmbeddedXmlTable[3].size);
    EXPECT_EQ(FindEmbeddedXml("System.xml"), text);
    EXPECT_EQ(FindEmbeddedXmlSha1("System.xml"), model::kEmbeddedXmlTable[3].sha1);

    std::vector<uint8_t> document{1, 2, 3};
    // CopyEmbeddedXml replaces whatever the vector held, so the starting bytes 1, 2, 3 must be
    // gone afterwards.
    CopyEmbeddedXml(document, "System.xml");
    EXPECT_EQ(document, std::vector<uint8_t>(text, text + size));

    // Names must match exactly, so each of these is a miss: a lowercase spelling, a served name,
    // the empty string and the remote device's served name. On a miss, the lookup returns null and
    // leaves size at its earlier 77, the digest lookup gives an empty string, and the copy empties
    // the vector.
    for (const char* unknown : {"system.xml", "GenTLSystem.xml", "", "RemoteDevice.xml"}) {
        size = 77;
        EXPECT_EQ(FindEmbeddedXml(unknown, &size), nullptr) << unknown;
        EXPECT_EQ(size, 77u);
        EXPECT_EQ(FindEmbeddedXmlSha1(unknown), "");
        CopyEmbeddedXml(document, unknown);
        EXPECT_TRUE(document.empty());
    }
}

// Writes the value as lowercase hex with no prefix and no leading zeros, the form used inside URL
// IDs. The 17 bytes hold the 16 digits of a 64-bit value plus the NUL.
std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

TEST(ModuleXmlTest, PortsServeTheirDocuments) {
    struct Case {
        const char* portId;
        const char* resource;
        const char* served;
        uint64_t address;
    };
    const Case cases[] = {
        {"Halvik XOLM GenTL System Module", "System.xml", "GenTLSystem.xml", kSystemXmlAddress},
        {"Halvik XOLM GenTL Interface Module", "Interface.xml", "GenTLInterface.xml", kInterfaceXmlAddress},
        {"Halvik XOLM GenTL Device Port", "DeviceMCM.xml", "GenTLDevice.xml", kDeviceXmlAddress},
        {"Halvik XOLM GenTL Stream Port", "DataStreamMCM.xml", "GenTLStream.xml", kStreamXmlAddress},
        {"Halvik XOLM Device Port", "genicam.xml", "RemoteDevice.xml", kRemoteDeviceXmlAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.portId);
        std::vector<uint8_t> document;
        boost::shared_ptr<CDefaultUrlInfo> url;
        ASSERT_TRUE(GetModuleXml(c.portId, document, url, c.address));
        uint64_t size = 0;
        const char* text = FindEmbeddedXml(c.resource, &size);
        EXPECT_EQ(document, std::vector<uint8_t>(text, text + size));
        ASSERT_TRUE(url);
        const std::string expected = std::string("local:///") + c.served + ";" + Hex(c.address) + ";" + Hex(size);
        EXPECT_STREQ(url->GetID(), expected.c_str());
    }
    EXPECT_EQ(kSystemXmlAddress, 0x944u);
    EXPECT_EQ(kRemoteDeviceXmlAddress, 0xC0000000u);
}

// For a port ID with no document, or a null one, GetModuleXml returns false without clearing the
// vector or replacing the URL record it was given.
TEST(ModuleXmlTest, UnknownPortLeavesTheOutputsAlone) {
    std::vector<uint8_t> document{9};
    boost::shared_ptr<CDefaultUrlInfo> url(new CDefaultUrlInfo("x.xml", 0, 1, 1, 1, 0, 1, 0, nullptr));
    const CDefaultUrlInfo* before = url.get();
    EXPECT_FALSE(GetModuleXml("DefaultPort", document, url, 0x944));
    EXPECT_FALSE(GetModuleXml(nullptr, document, url, 0x944));
    EXPECT_EQ(document, std::vector<uint8_t>{9});
    EXPECT_EQ(url.get(), before);
}

// Reads a fixed-size answer and expects the given type and exactly sizeof(T) bytes back. The value
// starts zeroed, so a failed call returns 0.
template <class T>
T Value(const CDefaultUrlInfo& url, uint32_t command, INFO_DATATYPE expectedType) {
    T value{};
    INFO_DATATYPE type = -1;
    size_t size = sizeof value;
    EXPECT_EQ(url.GetInfo(command, &type, &value, &size), GC_ERR_SUCCESS) << command;
    EXPECT_EQ(type, expectedType) << command;
    EXPECT_EQ(size, sizeof value) << command;
    return value;
}

// Reads a string answer. The size reported back counts the terminating NUL, so a 16-character name
// reports 17.
std::string Text(const CDefaultUrlInfo& url, uint32_t command) {
    char text[256];
    INFO_DATATYPE type = -1;
    size_t size = sizeof text;
    EXPECT_EQ(url.GetInfo(command, &type, text, &size), GC_ERR_SUCCESS) << command;
    EXPECT_EQ(type, INFO_DATATYPE_STRING) << command;
    EXPECT_EQ(size, std::strlen(text) + 1) << command;
    return text;
}

TEST(UrlInfoTest, AnswersTheUrlCommands) {
    std::vector<uint8_t> document;
    boost::shared_ptr<CDefaultUrlInfo> url;
    ASSERT_TRUE(GetModuleXml("Halvik XOLM Device Port", document, url, kRemoteDeviceXmlAddress));
    const CDefaultUrlInfo& u = *url;
    EXPECT_EQ(Text(u, URL_INFO_URL), u.GetID());
    EXPECT_EQ(Value<int32_t>(u, URL_INFO_SCHEMA_VER_MAJOR, INFO_DATATYPE_INT32), 1);
    EXPECT_EQ(Value<int32_t>(u, URL_INFO_SCHEMA_VER_MINOR, INFO_DATATYPE_INT32), 1);
    EXPECT_EQ(Value<int32_t>(u, URL_INFO_FILE_VER_MAJOR, INFO_DATATYPE_INT32), 0);
    EXPECT_EQ(Value<int32_t>(u, URL_INFO_FILE_VER_MINOR, INFO_DATATYPE_INT32), 1);
    EXPECT_EQ(Value<int32_t>(u, URL_INFO_FILE_VER_SUBMINOR, INFO_DATATYPE_INT32), 0);
    // The digest as the GenTL standard gives it: 20 bytes of binary SHA-1.
    INFO_DATATYPE type = INFO_DATATYPE_STRING;
    std::vector<uint8_t> digest(20);
    // With one byte too few, the call fails with GC_ERR_BUFFER_TOO_SMALL and leaves the size as
    // given. The call after it, with a null buffer, only asks for the size and gets 20.
    size_t size = 19;
    EXPECT_EQ(u.GetInfo(URL_INFO_FILE_SHA1_HASH, &type, digest.data(), &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 19u);
    EXPECT_EQ(u.GetInfo(URL_INFO_FILE_SHA1_HASH, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(u.GetInfo(URL_INFO_FILE_SHA1_HASH, &type, digest.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_BUFFER);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(digest, test_support::Sha1Digest(document.data(), document.size()));
    EXPECT_EQ(Value<uint64_t>(u, URL_INFO_FILE_REGISTER_ADDRESS, INFO_DATATYPE_UINT64), 0xC0000000u);
    EXPECT_EQ(Value<uint64_t>(u, URL_INFO_FILE_SIZE, INFO_DATATYPE_UINT64), document.size());
    EXPECT_EQ(Value<int32_t>(u, URL_INFO_SCHEME, INFO_DATATYPE_INT32), URL_SCHEME_LOCAL);
    EXPECT_EQ(Text(u, URL_INFO_FILENAME), "RemoteDevice.xml");

    type = INFO_DATATYPE_STRING;
    size = 5;
    // An unknown command overwrites both outputs: the type becomes INFO_DATATYPE_UNKNOWN and the
    // size becomes 0.
    EXPECT_EQ(u.GetInfo(11, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);

    // Without a digest (or with one that is not 40 hexadecimal characters) the
    // hash command is one the record does not have.
    const std::string notHex(40, 'g');
    for (const char* none : {static_cast<const char*>(nullptr), "", "0123abcd", notHex.c_str()}) {
        // The second and third arguments appear in the ID as the address and the size in hex, so
        // 0x10 and 0x20 give ;10;20.
        const CDefaultUrlInfo bare("a.xml", 0x10, 0x20, 1, 1, 0, 1, 0, none);
        EXPECT_STREQ(bare.GetID(), "local:///a.xml;10;20");
        type = INFO_DATATYPE_STRING;
        size = 5;
        EXPECT_EQ(bare.GetInfo(URL_INFO_FILE_SHA1_HASH, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
        EXPECT_EQ(size, 0u);
    }

    boost::shared_ptr<IEnumerationInfo> clone = u.Clone();
    EXPECT_STREQ(clone->GetID(), u.GetID());
}

// GetURL reports 2 bytes for an empty list. Once the list holds a URL, the text is followed by two
// NULs, as the expected string further down shows.
TEST(UrlInfoVectorTest, JoinsTheUrls) {
    CUrlInfoVector list;
    char buffer[64];
    size_t size = 0;
    EXPECT_EQ(list.GetURL(nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 2u);

    // A URL of 33 characters needs 35 bytes.
    list.urls.emplace_back(new CDefaultUrlInfo("GenTLSystem.xml", 0x944, 0x4ad1, 1, 1, 0, 1, 0, nullptr));
    ASSERT_EQ(std::strlen(list.urls[0]->GetID()), 33u);
    EXPECT_EQ(list.GetURL(nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 35u);
    std::memset(buffer, 'x', sizeof buffer);
    // A buffer one byte short is refused with GC_ERR_INVALID_PARAMETER rather than
    // BUFFER_TOO_SMALL, and nothing is written: size stays 34 and the first byte is still the 'x'
    // fill.
    size = 34;
    EXPECT_EQ(list.GetURL(buffer, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(size, 34u);
    EXPECT_EQ(buffer[0], 'x');
    size = sizeof buffer;
    EXPECT_EQ(list.GetURL(buffer, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 35u);
    EXPECT_EQ(std::string(buffer, 35), std::string("local:///GenTLSystem.xml;944;4ad1\0\0", 35));

    INFO_DATATYPE type = 0;
    // GetURLInfo indexes into the list. Index 1 is past the single entry, while index 0 answers
    // URL_INFO_URL with 34 bytes: the 33-character URL and one NUL.
    EXPECT_EQ(list.GetURLInfo(1, URL_INFO_URL, &type, nullptr, &size), GC_ERR_INVALID_INDEX);
    EXPECT_EQ(list.GetURLInfo(0, URL_INFO_URL, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 34u);
    // An empty shared pointer at a valid index gives GC_ERR_ERROR, not GC_ERR_INVALID_INDEX.
    list.urls.emplace_back();
    EXPECT_EQ(list.GetURLInfo(1, URL_INFO_URL, &type, nullptr, &size), GC_ERR_ERROR);
}

}  // namespace
