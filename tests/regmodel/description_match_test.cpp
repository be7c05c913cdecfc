// The camera description the library carries addresses the register model's
// registers: every register it declares lies inside one node of the root map
// (or of the bootstrap map) and reads without error.
#include <gtest/gtest.h>

#include <cstring>

#include "ModelFixture.h"
#include "camera/regmodel/RegisterMap.h"
#include "models/Model.h"
#include "support/GenApiXml.h"

namespace {

const model::EmbeddedXmlRow& CameraDescription() {
    for (std::size_t i = 0; i < model::kEmbeddedXmlTableSize; ++i) {
        if (std::strcmp(model::kEmbeddedXmlTable[i].name, "genicam.xml") == 0) {
            return model::kEmbeddedXmlTable[i];
        }
    }
    throw std::logic_error("no camera description");
}

// The node of `map` whose extent holds [address, address + length), or null.
const RegisterMapEntry* Holder(RegisterMap& map, std::uint32_t address, std::uint32_t length) {
    const RegisterMapEntry* entry = map.Find(address);
    if (entry == nullptr || entry->offset > address ||
        static_cast<std::uint64_t>(address) + length >
            static_cast<std::uint64_t>(entry->offset) + entry->node->GetSize()) {
        return nullptr;
    }
    return entry;
}

TEST(CameraDescription, EveryRegisterLiesInsideOneNode) {
    const model::EmbeddedXmlRow& row = CameraDescription();
    const genapi_xml::Document document =
        genapi_xml::Parse(model::kEmbeddedXmlBlock + row.offset, static_cast<std::size_t>(row.size));
    ModelFixture f;
    auto& root = dynamic_cast<RegisterMap&>(f.Root());

    int checked = 0;
    for (const genapi_xml::Node& node : document.nodes) {
        if (!node.Has("Address") || !node.Has("Length")) {
            continue;
        }
        const auto address = static_cast<std::uint32_t>(genapi_xml::ParseNumber(node.Child("Address")));
        const auto length = static_cast<std::uint32_t>(genapi_xml::ParseNumber(node.Child("Length")));
        if (address >= 0xC0000000u) {
            continue;  // served by the port, not the model
        }
        const RegisterMapEntry* entry = Holder(root, address, length);
        ASSERT_NE(entry, nullptr) << node.name << " at " << Hex(address) << " length " << length;
        if (auto* bootstrap = dynamic_cast<RegisterMap*>(entry->node)) {
            EXPECT_NE(Holder(*bootstrap, address - entry->offset, length), nullptr)
                << node.name << " at " << Hex(address);
        }
        std::vector<std::uint8_t> data(length);
        EXPECT_EQ(root.Read(address, data.data(), length), 0) << node.name << " at " << Hex(address);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

}  // namespace
