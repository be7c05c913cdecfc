// The module descriptions as an independent GenApi implementation reads them.
#include <gtest/gtest.h>

#include <arv.h>

#include <cstdint>
#include <string>

#include "framework/EmbeddedXml.h"
#include "framework/ModuleLayouts.h"

namespace {

// Runs once for each description in module_layouts::kAll.
class AravisDescriptionTest : public testing::TestWithParam<const module_layouts::Description*> {};

// Parses the embedded document with Aravis, with no device attached. It checks that each listed
// register resolves to a register node with the listed address and length, and that each listed
// feature exists.
TEST_P(AravisDescriptionTest, RegistersAndFeaturesResolve) {
    const module_layouts::Description& d = *GetParam();
    uint64_t size = 0;
    const char* xml = FindEmbeddedXml(d.resource, &size);
    ASSERT_NE(xml, nullptr);
    ArvGc* gc = arv_gc_new(nullptr, xml, size);
    ASSERT_NE(gc, nullptr);
    EXPECT_NE(arv_gc_get_node(gc, "Root"), nullptr);
    for (const auto& r : d.registers) {
        SCOPED_TRACE(r.name);
        ArvGcNode* node = arv_gc_get_node(gc, r.name);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(ARV_IS_GC_REGISTER(node));
        GError* error = nullptr;
        EXPECT_EQ(arv_gc_register_get_address(ARV_GC_REGISTER(node), &error), r.address);
        EXPECT_EQ(error, nullptr);
        // Clears the error so the length call starts from null and one failure is not reported
        // twice.
        g_clear_error(&error);
        EXPECT_EQ(arv_gc_register_get_length(ARV_GC_REGISTER(node), &error), r.length);
        EXPECT_EQ(error, nullptr);
        g_clear_error(&error);
    }
    for (const auto& f : d.features) {
        EXPECT_NE(arv_gc_get_node(gc, f.name), nullptr) << f.name;
    }
    g_object_unref(gc);
}

// Each test is named after its description's model name, so those names must be unique and valid
// as test names.
INSTANTIATE_TEST_SUITE_P(Modules, AravisDescriptionTest, testing::ValuesIn(module_layouts::kAll),
                         [](const testing::TestParamInfo<const module_layouts::Description*>& info) {
                             return std::string(info.param->modelName);
                         });

}  // namespace
