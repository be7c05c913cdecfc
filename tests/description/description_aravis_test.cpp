// The camera description through an independent GenApi implementation: it
// loads, its registers resolve, the selectors move the multiplexed registers and
// the converters' formulas give the values of the register model.
#include <gtest/gtest.h>

#include <arv.h>

#include <cmath>
#include <string>

#include "description/CameraDescription.h"
#include "models/Model.h"

namespace {

class AravisCameraDescriptionTest : public testing::Test {
protected:
    // Hands the embedded text to the independent GenApi library. If loading fails, the assertion
    // stops the test before any look-up.
    void SetUp() override {
        uint64_t size = 0;
        const char* text = description::Text(&size);
        gc = arv_gc_new(nullptr, text, size);
        ASSERT_NE(gc, nullptr);
    }
    // gc stays null if the assertion in SetUp failed, hence the check.
    void TearDown() override {
        if (gc != nullptr) {
            g_object_unref(gc);
        }
    }

    // Records a test failure, rather than returning an error, when the node is missing or is not a
    // register. The address is the library's own evaluation, so it reflects the current selector
    // values.
    uint64_t RegisterAddress(const std::string& name) {
        ArvGcNode* node = arv_gc_get_node(gc, name.c_str());
        EXPECT_TRUE(node != nullptr && ARV_IS_GC_REGISTER(node)) << name;
        GError* error = nullptr;
        const uint64_t address = arv_gc_register_get_address(ARV_GC_REGISTER(node), &error);
        EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
        g_clear_error(&error);
        return address;
    }

    // The converter between a float feature and its register.
    std::string ConverterOf(const char* feature) { return description::Document().Find(feature)->Child("pValue"); }

    ArvGc* gc = nullptr;
};

TEST_F(AravisCameraDescriptionTest, EveryNodeLoadsAndEveryRegisterResolves) {
    // EnumEntry nodes are left out of the name look-up. Every other node must exist, and every
    // register must have the length and address found by the test's own reader.
    for (const genapi_xml::Node& node : description::Document().nodes) {
        if (node.type == "EnumEntry") {
            continue;
        }
        ASSERT_NE(arv_gc_get_node(gc, node.name.c_str()), nullptr) << node.name;
        if (node.type == "IntReg" || node.type == "StringReg") {
            GError* error = nullptr;
            ArvGcRegister* reg = ARV_GC_REGISTER(arv_gc_get_node(gc, node.name.c_str()));
            // Length is compared with the Length child parsed by stoull.
            EXPECT_EQ(arv_gc_register_get_length(reg, &error), std::stoull(node.Child("Length"))) << node.name;
            EXPECT_EQ(error, nullptr);
            g_clear_error(&error);
            EXPECT_EQ(RegisterAddress(node.name), description::Address(node));
        }
    }
}

TEST_F(AravisCameraDescriptionTest, BalanceRatioSelectorMovesTheRatioAndLockRegisters) {
    // The ratio register is reached through ValueRegister, while the lock register is named
    // directly by BalanceRatio's pIsLocked.
    const std::string ratio = description::ValueRegister("BalanceRatio")->name;
    const std::string lock = description::Document().Find("BalanceRatio")->Child("pIsLocked");
    ArvGcNode* selector = arv_gc_get_node(gc, "BalanceRatioSelector");
    ASSERT_NE(selector, nullptr);
    const struct {
        int64_t channel;  // Red, Green, Blue
        uint64_t value;
        uint64_t locked;
    } cases[] = {{0, 0x1000089C, 0x100002D8}, {1, 0x100008AC, 0x100002E4}, {2, 0x100008BC, 0x100002F0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        GError* error = nullptr;
        // Setting the selector is what changes the addresses read right after.
        arv_gc_enumeration_set_int_value(ARV_GC_ENUMERATION(selector), c.channel, &error);
        ASSERT_EQ(error, nullptr) << error->message;
        EXPECT_EQ(RegisterAddress(ratio), c.value);
        EXPECT_EQ(RegisterAddress(lock), c.locked);
    }
}

// Evaluates a converter's formula with FROM or TO set.
double Evaluate(const std::string& formula, const char* variable, double value) {
    // FormulaTo is evaluated with FROM and FormulaFrom with TO. An error becomes a test failure,
    // and the result is returned either way.
    ArvEvaluator* evaluator = arv_evaluator_new(formula.c_str());
    arv_evaluator_set_double_variable(evaluator, variable, value);
    GError* error = nullptr;
    const double result = arv_evaluator_evaluate_as_double(evaluator, &error);
    EXPECT_EQ(error, nullptr) << formula << ": " << (error != nullptr ? error->message : "");
    g_clear_error(&error);
    g_object_unref(evaluator);
    return result;
}

TEST_F(AravisCameraDescriptionTest, ConvertersMapFeatureUnitsToRegisterUnits) {
    // Gain's Max is read from the document, so the third Gain case ties it to the model's register
    // maximum.
    const double gainMaxDb = std::stod(description::Document().Find("Gain")->Child("Max"));
    const struct {
        const char* feature;
        double featureValue;
        double registerValue;
    } cases[] = {
        {"Gain", 0.0, 256.0},
        {"Gain", 20.0, 2560.0},
        {"Gain", gainMaxDb, static_cast<double>(model::kGainMax)},
        {"AcquisitionFrameRate", 255.9, 2559.0},
        {"AcquisitionFrameRate", 2.0, 20.0},
        {"Gamma", 0.13, 13.0},
        {"HvkBrightness", -1.0, -100.0},
        {"BalanceRatio", 1.0, 4096.0},
        {"BalanceRatio", 7.999755859375, 32767.0},
        {"HvkPeriodicSignalDelay", 1.5, 1500.0},
    };
    // Pairs are the feature value and its register value, e.g. BalanceRatio 7.999755859375 is
    // 32767 / 4096, where 1.0 maps to 4096.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        const genapi_xml::Node* converter = description::Document().Find(ConverterOf(c.feature));
        ASSERT_NE(converter, nullptr);
        ASSERT_EQ(converter->type, "Converter");
        EXPECT_EQ(converter->Child("Slope"), "Automatic");
        // The forward check allows a relative error of 1e-9 plus an absolute 1e-9, so the 0 dB
        // case still has some tolerance. The backward check uses an absolute 1e-9.
        EXPECT_NEAR(Evaluate(converter->Child("FormulaTo"), "FROM", c.featureValue), c.registerValue,
                    1e-9 * std::fabs(c.registerValue) + 1e-9);
        EXPECT_NEAR(Evaluate(converter->Child("FormulaFrom"), "TO", c.registerValue), c.featureValue, 1e-9);
    }
    // The document's Gain maximum is the register maximum in decibel: exactly what
    // the converter makes of the register maximum, so reading it never exceeds Max.
    const genapi_xml::Node* gain = description::Document().Find(ConverterOf("Gain"));
    // Exact equality: the Max text must match, as a double, the formula's result at the register
    // maximum.
    EXPECT_EQ(Evaluate(gain->Child("FormulaFrom"), "TO", model::kGainMax), gainMaxDb);
    // That result is 20 · log10(max / 256), the decibels relative to the register value 256, which
    // is 0 dB.
    EXPECT_DOUBLE_EQ(gainMaxDb, 20.0 * std::log10(model::kGainMax / 256.0));
}

TEST_F(AravisCameraDescriptionTest, TriggerActivationIsAvailableOnlyForLine1) {
    const genapi_xml::Node* available =
        description::Document().Find(description::Document().Find("TriggerActivation")->Child("pIsAvailable"));
    ASSERT_NE(available, nullptr);
    const std::string formula = available->Child("Formula");
    const struct {
        int64_t source;
        int64_t available;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}};  // Software, Line1, PeriodicSignal1
    for (const auto& c : cases) {
        ArvEvaluator* evaluator = arv_evaluator_new(formula.c_str());
        arv_evaluator_set_int64_variable(evaluator, "SOURCE", c.source);
        GError* error = nullptr;
        EXPECT_EQ(arv_evaluator_evaluate_as_int64(evaluator, &error), c.available) << c.source;
        EXPECT_EQ(error, nullptr);
        g_clear_error(&error);
        g_object_unref(evaluator);
    }
}

}  // namespace
