// The camera description against the GenApi schema rules and against the
// register space it describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "description/CameraDescription.h"
#include "models/Model.h"

namespace {

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower-case hexadecimal.
bool IsGuid(const std::string& text) {
    // The length check comes first, so the loop never reads past the end. Positions 8, 13, 18 and
    // 23 must be dashes and the rest lower-case hex digits, so upper-case digits fail.
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// "d_" followed by decimal digits.
bool IsGeneratedName(const std::string& name) {
    // size > 2 rejects a bare "d_". A find_first_not_of result of npos from index 2 means every
    // remaining character is a digit, so "d_12" passes and "d_1a" fails.
    return name.size() > 2 && name.compare(0, 2, "d_") == 0 &&
           name.find_first_not_of("0123456789", 2) == std::string::npos;
}

using description::Address;
using description::Document;
using description::ValueRegister;
using genapi_xml::Node;
using genapi_xml::ParseNumber;

// Throws instead of returning null, so a missing node fails the test with its name instead of
// being dereferenced.
const Node& Get(const std::string& name) {
    const Node* node = Document().Find(name);
    if (node == nullptr) {
        throw std::runtime_error("missing node " + name);
    }
    return *node;
}

uint64_t AddressOf(const std::string& name) {
    return Address(Get(name));
}

TEST(CameraDescriptionTest, SatisfiesTheSchemaRules) {
    uint64_t size = 0;
    const char* data = description::Text(&size);
    // CheckSchema returns a list of messages, and comparing with an empty vector prints every
    // message on failure.
    EXPECT_EQ(genapi_xml::CheckSchema(data, size), std::vector<std::string>{});
    const auto& root = Document().rootAttributes;
    EXPECT_EQ(root.at("ModelName"), model::kModelName);
    EXPECT_EQ(root.at("VendorName"), "Halvik");
    EXPECT_EQ(root.at("StandardNameSpace"), "None");
    // The three version attributes are concatenated as strings and compared as a whole, so 1, 1
    // and 0 give "110".
    EXPECT_EQ(root.at("SchemaMajorVersion") + root.at("SchemaMinorVersion") + root.at("SchemaSubMinorVersion"), "110");
    EXPECT_EQ(root.at("MajorVersion") + root.at("MinorVersion") + root.at("SubMinorVersion"), "100");
    EXPECT_TRUE(IsGuid(root.at("ProductGuid")));
    EXPECT_TRUE(IsGuid(root.at("VersionGuid")));
    EXPECT_NE(root.at("ProductGuid"), root.at("VersionGuid"));

    // The raw text is checked too: it must open with the exact 54-character XML declaration and
    // contain no '@'.
    const std::string text(data, size);
    EXPECT_EQ(text.substr(0, 54), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>");
    EXPECT_EQ(text.find('@'), std::string::npos) << "unreplaced template value";
}

TEST(CameraDescriptionTest, CategoryTreeAndNameSpaces) {
    // Compared as ordered vectors, so the order of the Root and WhiteBalanceControl features
    // matters.
    EXPECT_EQ(Get("Root").Children("pFeature"),
              (std::vector<std::string>{"ImageFormatControl", "AcquisitionControl", "AutoFunctionControl",
                                        "AnalogControl", "ImageProcessingControl", "HvkPeriodicSignalControl",
                                        "DeviceControl", "TransportLayerControl"}));
    EXPECT_EQ(Get("WhiteBalanceControl").Children("pFeature"),
              (std::vector<std::string>{"BalanceRatioSelector", "BalanceRatio", "BalanceWhiteAuto"}));
    EXPECT_EQ(Get("HvkPeriodicSignalControl").Child("Visibility"), "Expert");
    EXPECT_EQ(Document().OfType("Category").size(), 10u);
    const std::set<std::string> custom = {"AutoFunctionControl", "ImageProcessingControl", "WhiteBalanceControl",
                                          "AutoFunctionProfile", "ServiceBoardIdSelector"};
    // A feature listed in a category must be in the Custom name space if its name starts with
    // "Hvk" (rfind at 0) or it appears in `custom`, and in Standard otherwise.
    for (const Node* category : Document().OfType("Category")) {
        EXPECT_EQ(category->group, "Category group");
        for (const std::string& feature : category->Children("pFeature")) {
            SCOPED_TRACE(feature);
            const Node& node = Get(feature);
            const bool isCustom = feature.rfind("Hvk", 0) == 0 || custom.count(feature) != 0;
            EXPECT_EQ(node.nameSpace, isCustom ? "Custom" : "Standard");
        }
    }
    // Nodes without a name space, other than EnumEntry and Port nodes, must carry generated
    // d_<digits> names.
    for (const Node& node : Document().nodes) {
        if (node.type != "EnumEntry" && node.type != "Port" && node.nameSpace.empty()) {
            EXPECT_TRUE(IsGeneratedName(node.name)) << node.name;
        }
    }
    // The Device port must be the last node of the document.
    EXPECT_EQ(Document().nodes.back().name, "Device");
    EXPECT_EQ(Document().nodes.back().type, "Port");
}

// access and sign are null for constant features, whose value is never compared with a register.
struct FeatureCase {
    const char* feature;
    const char* type;
    uint64_t valueAddress;  // 0: a constant
    const char* access;
    const char* sign;
};

// Value registers of the features (Brixmo and Plomvex alike).
const FeatureCase kFeatures[] = {
    {"WidthMax", "Integer", 0x10000050, "RO", "Unsigned"},
    {"Width", "Integer", 0x100008CC, "RW", "Unsigned"},
    {"Height", "Integer", 0x100008DC, "RW", "Unsigned"},
    {"OffsetX", "Integer", 0x100008EC, "RW", "Unsigned"},
    {"OffsetY", "Integer", 0x100008FC, "RW", "Unsigned"},
    {"HvkCenterX", "Command", 0x1000195C, "RW", "Unsigned"},
    {"HvkCenterY", "Command", 0x10001960, "RW", "Unsigned"},
    {"PixelFormat", "Enumeration", 0x100004FC, "RW", "Unsigned"},
    {"PixelSize", "Enumeration", 0x10000004, "RO", "Unsigned"},
    {"PixelDynamicRangeMax", "Integer", 0x10000008, "RO", "Unsigned"},
    {"TestPattern", "Enumeration", 0x100006A8, "RW", "Unsigned"},
    {"AcquisitionStart", "Command", 0x10001934, "RW", "Unsigned"},
    {"AcquisitionStop", "Command", 0x10001938, "RW", "Unsigned"},
    {"ExposureTime", "Float", 0x10000590, "RW", "Unsigned"},
    {"ExposureAuto", "Enumeration", 0x10000580, "RW", "Unsigned"},
    {"ExposureMode", "Enumeration", 0x10000A04, "RW", "Unsigned"},
    {"AcquisitionFrameRate", "Float", 0x100006B8, "RW", "Unsigned"},
    {"AcquisitionFrameRateEnable", "Boolean", 0x100006BC, "RW", "Unsigned"},
    {"TriggerMode", "Enumeration", 0x10000C98, "RW", "Unsigned"},
    {"TriggerSource", "Enumeration", 0x1000135C, "RW", "Unsigned"},
    {"TriggerActivation", "Enumeration", 0x100013E0, "RW", "Unsigned"},
    {"AutoFunctionProfile", "Enumeration", 0x10000980, "RW", "Unsigned"},
    {"Gain", "Float", 0x100005A0, "RW", "Unsigned"},
    {"GainAuto", "Enumeration", 0x10000624, "RW", "Unsigned"},
    {"Gamma", "Float", 0x10000808, "RW", "Signed"},
    {"HvkColorSpace", "Enumeration", 0x100007F8, "RW", "Unsigned"},
    {"HvkSharpnessEnhancement", "Float", 0x100006CC, "RW", "Signed"},
    {"HvkBrightness", "Float", 0x100006E0, "RW", "Signed"},
    {"HvkContrastMode", "Enumeration", 0x10000764, "RW", "Unsigned"},
    {"HvkContrast", "Float", 0x10000774, "RW", "Signed"},
    {"HvkScalingEnable", "Boolean", 0x100006D0, "RW", "Unsigned"},
    {"BalanceRatio", "Float", 0x1000089C, "RW", "Unsigned"},
    {"BalanceWhiteAuto", "Enumeration", 0x1000088C, "RW", "Unsigned"},
    {"HvkPeriodicSignalDelay", "Float", 0x10001820, "RW", "Signed"},
    {"HvkPeriodicSignalSource", "Enumeration", 0x100018A4, "RW", "Unsigned"},
    {"HvkPeriodicSignalActivation", "Enumeration", 0x10001928, "RW", "Unsigned"},
    {"DeviceReset", "Command", 0xFFFFFFF0, "RW", "Unsigned"},
    {"DeviceFeaturePersistenceStart", "Command", 0x1000192C, "RW", "Unsigned"},
    {"DeviceFeaturePersistenceEnd", "Command", 0x10001930, "RW", "Unsigned"},
    {"DeviceRegistersStreamingStart", "Command", 0x1000192C, "RW", "Unsigned"},
    {"DeviceRegistersStreamingEnd", "Command", 0x10001930, "RW", "Unsigned"},
    {"TLParamsLocked", "Integer", 0x10000EB8, "RW", "Unsigned"},
    {"PayloadSize", "Integer", 0x100002A4, "RO", "Unsigned"},
    {"SensorWidth", "Integer", 0, nullptr, nullptr},
    {"SensorHeight", "Integer", 0, nullptr, nullptr},
    {"HeightMax", "Integer", 0, nullptr, nullptr},
    {"TriggerSelector", "Enumeration", 0, nullptr, nullptr},
    {"BalanceRatioSelector", "Enumeration", 0, nullptr, nullptr},
    {"DeviceTLType", "Enumeration", 0, nullptr, nullptr},
};

TEST(CameraDescriptionTest, FeaturesReachTheirValueRegisters) {
    for (const FeatureCase& c : kFeatures) {
        SCOPED_TRACE(c.feature);
        EXPECT_EQ(Get(c.feature).type, c.type);
        const Node* reg = ValueRegister(c.feature);
        // A valueAddress of 0 marks a constant: ValueRegister must find no register, and the node
        // must carry its own Value.
        if (c.valueAddress == 0) {
            EXPECT_EQ(reg, nullptr);
            EXPECT_TRUE(Get(c.feature).Has("Value"));
            continue;
        }
        ASSERT_NE(reg, nullptr);
        EXPECT_EQ(Address(*reg), c.valueAddress);
        // Every other value must end in a 4-byte little-endian register on the Device port, with
        // the listed access and sign.
        EXPECT_EQ(reg->Child("Length"), "4");
        EXPECT_EQ(reg->Child("AccessMode"), c.access);
        EXPECT_EQ(reg->Child("Sign"), c.sign);
        EXPECT_EQ(reg->Child("Endianess"), "LittleEndian");
        EXPECT_EQ(reg->Child("pPort"), "Device");
    }
}

TEST(CameraDescriptionTest, StreamingEndMakesConsumersRereadEveryFeature) {
    std::set<std::string> invalidated;
    for (const FeatureCase& c : kFeatures) {
        const Node* reg = ValueRegister(c.feature);
        // Skips constants and the command registers, which lie from 0x1000192C to 0x10001978 or at
        // 0xFFFFFFF0. Each remaining value register must list the streaming-end register
        // 0x10001930 among its invalidators.
        if (reg == nullptr || (Address(*reg) >= 0x1000192C && Address(*reg) <= 0x10001978) ||
            Address(*reg) == 0xFFFFFFF0) {
            continue;  // constants and commands
        }
        SCOPED_TRACE(c.feature);
        std::set<uint64_t> by;
        for (const std::string& name : reg->Children("pInvalidator")) {
            by.insert(AddressOf(name));
        }
        EXPECT_EQ(by.count(0x10001930), 1u);
        invalidated.insert(c.feature);
    }
    // Of the 43 features with a register, 9 are commands, which leaves 34. The bound keeps the
    // skip rule from quietly excluding most of the table.
    EXPECT_GT(invalidated.size(), 30u);
}

TEST(CameraDescriptionTest, TextFeaturesReadStringRegisters) {
    const struct {
        const char* feature;
        uint64_t address;
        const char* length;
    } cases[] = {{"DeviceVendorName", 0x4, "64"},
                 {"DeviceModelName", 0x44, "64"},
                 {"DeviceManufacturerInfo", 0x104, "64"},
                 {"DeviceVersion", 0xC4, "64"},
                 {"DeviceFirmwareVersion", 0x10000058, "236"},
                 {"DeviceSerialNumber", 0x144, "64"},
                 {"HvkV4lDevicePath", 0x10000144, "255"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        const Node* reg = ValueRegister(c.feature);
        ASSERT_NE(reg, nullptr);
        EXPECT_EQ(reg->type, "StringReg");
        EXPECT_EQ(Address(*reg), c.address);
        EXPECT_EQ(reg->Child("Length"), c.length);
        EXPECT_EQ(reg->Child("AccessMode"), "RO");
    }
    // Eight StringReg nodes in all, one more than the features checked above.
    EXPECT_EQ(Document().OfType("StringReg").size(), 8u);
}

TEST(CameraDescriptionTest, LocksAndAvailabilityPointAtStatusRegisters) {
    const struct {
        const char* feature;
        const char* element;
        uint64_t address;
    } cases[] = {
        {"Width", "pIsLocked", 0x100002FC},
        {"Height", "pIsLocked", 0x10000308},
        {"OffsetX", "pIsLocked", 0x10000314},
        {"OffsetY", "pIsLocked", 0x10000320},
        {"HvkCenterX", "pIsLocked", 0x10000244},
        {"HvkCenterY", "pIsLocked", 0x10000250},
        {"PixelFormat", "pIsLocked", 0x100002A8},
        {"ExposureTime", "pIsLocked", 0x100002B4},
        {"Gain", "pIsLocked", 0x100002C0},
        {"Gamma", "pIsLocked", 0x100002CC},
        {"BalanceRatio", "pIsLocked", 0x100002D8},
        {"TriggerMode", "pIsLocked", 0x1000035C},
        {"TriggerSource", "pIsLocked", 0x10000404},
        {"TLParamsLocked", "pIsLocked", 0x10000398},
        {"AcquisitionStart", "pIsAvailable", 0x10000030},
        {"AcquisitionStop", "pIsAvailable", 0x1000003C},
        {"DeviceRegistersStreamingStart", "pIsAvailable", 0x10000018},
        {"DeviceRegistersStreamingEnd", "pIsAvailable", 0x10000024},
        {"DeviceFeaturePersistenceStart", "pIsAvailable", 0x10000018},
        {"DeviceFeaturePersistenceEnd", "pIsAvailable", 0x10000024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        const Node& reg = Get(Get(c.feature).Child(c.element));
        EXPECT_EQ(reg.type, "IntReg");
        EXPECT_EQ(Address(reg), c.address);
        EXPECT_EQ(reg.Child("AccessMode"), "RO");
    }
    // PixelFormat entry i is available by the word at 0x1000047C + 4 * i.
    const std::vector<std::string> entries = {"Mono8", "YUV422_8_UYVY", "BayerBG16"};
    // Indices 0, 6 and 24 give 0x1000047C, 0x10000494 and 0x100004DC.
    const uint64_t indices[] = {0, 6, 24};
    for (size_t i = 0; i < entries.size(); ++i) {
        const Node* entry = Document().Entry("PixelFormat", entries[i]);
        ASSERT_NE(entry, nullptr) << entries[i];
        EXPECT_EQ(Address(Get(entry->Child("pIsAvailable"))), 0x1000047C + 4 * indices[i]) << entries[i];
    }
    // Compared as decimal text, since to_string prints the number in decimal.
    EXPECT_EQ(Document().Entry("PixelFormat", "YUV422_8_UYVY")->Child("Value"), std::to_string(0x0210001F));
    // TriggerActivation is available only while the source is Line1.
    const Node& available = Get(Get("TriggerActivation").Child("pIsAvailable"));
    // Availability is an IntSwissKnife whose SOURCE variable is the TriggerSource register
    // 0x1000135C.
    EXPECT_EQ(available.type, "IntSwissKnife");
    EXPECT_EQ(Address(Get(available.Child("pVariable"))), 0x1000135Cu);
    EXPECT_EQ(available.Child("Formula"), "SOURCE = 1");
}

TEST(CameraDescriptionTest, ModelValuesAgreeWithTheBuild) {
    EXPECT_EQ(ParseNumber(Get("SensorWidth").Child("Value")), model::kSensorWidth);
    EXPECT_EQ(ParseNumber(Get("SensorHeight").Child("Value")), model::kSensorHeight);
    EXPECT_EQ(ParseNumber(Get("HeightMax").Child("Value")), model::kSensorHeight);
    EXPECT_EQ(ParseNumber(Get("Height").Child("Min")), model::kHeightMin);
    EXPECT_EQ(ParseNumber(Get("Height").Child("Max")), model::kSensorHeight);
    // Height steps by 8 in the description.
    EXPECT_EQ(Get("Height").Child("Inc"), "8");
    EXPECT_EQ(ParseNumber(Get("ExposureTime").Child("Min")), model::kExposureTimeMin);
    EXPECT_EQ(ParseNumber(Get("ExposureTime").Child("Max")), model::kExposureTimeMax);
    const Node& exposureRaw = Get(Get("ExposureTime").Child("pValue"));
    EXPECT_EQ(ParseNumber(exposureRaw.Child("Min")), model::kExposureTimeMin);
    EXPECT_EQ(ParseNumber(exposureRaw.Child("Max")), model::kExposureTimeMax);
    // Gain's raw register lies two pValue steps down, and its Min is 256.
    const Node& gainRaw = Get(Get(Get("Gain").Child("pValue")).Child("pValue"));
    EXPECT_EQ(gainRaw.Child("Min"), "256");
    EXPECT_EQ(ParseNumber(gainRaw.Child("Max")), model::kGainMax);
}

TEST(CameraDescriptionTest, CachingOfRegisters) {
    // Registers a consumer may cache; every other register is polled.
    std::set<uint64_t> cached = {0x01F8, 0xFFFFFFF0};
    // Command registers from 0x1000192C to 0x10001978 may be cached, except 0x10001940 through
    // 0x10001958.
    for (uint64_t a = 0x1000192C; a <= 0x10001978; a += 4) {
        if (a < 0x10001940 || a >= 0x1000195C) {
            cached.insert(a);
        }
    }
    // Triples 12 bytes apart from 0x10000260 to 0x100002A0, taking the first two words of each:
    // 0x10000260, 0x10000264, 0x1000026C and so on.
    for (uint64_t a = 0x10000260; a <= 0x100002A0; a += 12) {
        cached.insert(a);
        cached.insert(a + 4);
    }
    // The 25 PixelFormat availability words starting at 0x1000047C.
    for (uint64_t i = 0; i < 25; ++i) {
        cached.insert(0x1000047C + 4 * i);
    }
    cached.insert({0x100008C0, 0x100008E0, 0x100008E8, 0x100008F0, 0x100008F8});
    // Nine blocks 264 bytes apart from 0x10000EBC, three words each, skipping 0x100012DC, which is
    // 0x10000EBC + 4 · 264.
    for (uint64_t selector = 0; selector < 9; ++selector) {
        const uint64_t source = 0x10000EBC + 264 * selector;
        if (source != 0x100012DC) {
            cached.insert({source, source + 4, source + 8});
        }
    }
    size_t polled = 0;
    for (const char* type : {"IntReg", "StringReg"}) {
        for (const Node* reg : Document().OfType(type)) {
            SCOPED_TRACE(reg->name);
            const uint64_t address = Address(*reg);
            // erase both tests membership and removes the address, so anything left at the end is
            // a cacheable address with no register.
            if (cached.erase(address) != 0) {
                EXPECT_FALSE(reg->Has("Cachable"));
                EXPECT_FALSE(reg->Has("PollingTime"));
            } else {
                ++polled;
                // Every other register must be marked NoCache with a polling time of 1000.
                EXPECT_EQ(reg->Child("Cachable"), "NoCache");
                EXPECT_EQ(reg->Child("PollingTime"), "1000");
            }
        }
    }
    EXPECT_EQ(cached, std::set<uint64_t>{}) << "cacheable registers missing from the description";
    EXPECT_GT(polled, 0u);
}

// Names of the registers that invalidate the register at `address`.
std::set<uint64_t> InvalidatorsOf(uint64_t address) {
    // Collects the address of each node named in pInvalidator of the first IntReg at `address`. It
    // throws when no IntReg has that address, so a wrong case fails instead of comparing an empty
    // set.
    for (const Node* reg : Document().OfType("IntReg")) {
        if (Address(*reg) == address) {
            std::set<uint64_t> by;
            for (const std::string& name : reg->Children("pInvalidator")) {
                by.insert(AddressOf(name));
            }
            return by;
        }
    }
    throw std::runtime_error("no register at " + std::to_string(address));
}

TEST(CameraDescriptionTest, WritesInvalidateWhatTheyChange) {
    // Each register lists the streaming-end register as well as the writes that change it.
    const uint64_t streamingEnd = 0x10001930;
    const struct {
        uint64_t invalidated;
        std::set<uint64_t> by;
    } cases[] = {
        {0x100002A4, {streamingEnd, 0x100004FC, 0x100008CC, 0x100008DC}},  // PayloadSize
        {0x100008EC, {streamingEnd, 0x100008CC, 0x1000195C}},              // OffsetX
        {0x100008FC, {streamingEnd, 0x100008DC, 0x10001960}},              // OffsetY
        {0x100008E4, {streamingEnd, 0x100008CC}},                          // OffsetX maximum
        {0x10000004, {streamingEnd, 0x100004FC}},                          // PixelSize
        {0x10000590, {streamingEnd, 0x10000580}},                          // ExposureTime
        {0x100002B4, {streamingEnd, 0x10000580, 0x10001934, 0x10001938, 0x1000193C}},
        {0x100002C0, {streamingEnd, 0x10000624, 0x10001934, 0x10001938, 0x1000193C}},
        {0x100002CC, {streamingEnd, 0x100007F8}},  // Gamma lock
        {0x10000314, {streamingEnd, 0x100006D0}},  // OffsetX lock
        {0x100002A8, {streamingEnd, 0x10000EB8, 0x10001934, 0x10001938, 0x1000193C}},
        {0x10000018, {streamingEnd, 0x1000192C, 0x10000EB8, 0x10001934, 0x10001938, 0x1000193C}},
        {0x10000398, {streamingEnd, 0x1000192C}},  // TLParamsLocked lock
        {0x1000035C, {streamingEnd, 0x10001934, 0x10001938, 0x1000193C}},
        // FrameStart mode, source and activation.
        {0x10000C98, {streamingEnd, 0x10000C14, 0x10000A04}},
        {0x1000135C, {streamingEnd, 0x10000A04}},
        {0x100013E0, {streamingEnd, 0x1000135C, 0x10000A04}},
        {0x10001360, {streamingEnd, 0x1000135C, 0x10000A04}},
        // ExposureStart mode follows ExposureActive's.
        {0x10000E24, {streamingEnd, 0x10000DA0, 0x10000A04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invalidated);
        // Compared as whole sets, so an extra invalidator fails as surely as a missing one.
        EXPECT_EQ(InvalidatorsOf(c.invalidated), c.by);
    }
}

}  // namespace
