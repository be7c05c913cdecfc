// The producers as a GenICam application drives them. Each of the five ports
// (system, interface, device, data stream, camera) serves its description through
// its URL; the description is verified by its SHA-1 digest, passes the strict
// GenApi schema check and is loaded into aravis, whose register accesses go
// through GCReadPort and GCWritePort. Features are then driven by name only.
#include <gtest/gtest.h>

#include <arv.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "camera_e2e/E2eFixture.h"
#include "genapi_consumer/AravisPortDevice.h"
#include "support/GenApiXml.h"
#include "support/Sha1Digest.h"

namespace {

// Per-model expectations; api returns that producer's GenTL entry points.
struct Model {
    const char* name;
    GenTLApi& (*api)();
    // For example, 12800 / 256 = 50, which is 20·log10(50) ≈ 33.98 dB as FloatCases computes.
    int64_t gainMax;  // register value, factor x 256
    int64_t exposureMin;
    int64_t exposureMax;
};

// Names the test parameter by model in gtest output.
void PrintTo(const Model& model, std::ostream* os) {
    *os << model.name;
}

const Model kModels[] = {{"Brixmo", e2e::Brixmo, 12800, 43, 1400000}, {"Plomvex", e2e::Plomvex, 11520, 68, 2300000}};

// Empty for a null error, so failure messages stream without a null check.
std::string Message(const GError* error) {
    return error != nullptr ? error->message : "";
}

// A port's description loaded into aravis, with the port as its register space.
struct GenApiView {
    // Releases the engine, then the device it reads through; the null checks cover a view whose
    // Load did not finish.
    ~GenApiView() {
        if (gc != nullptr) {
            g_object_unref(gc);
        }
        if (device != nullptr) {
            g_object_unref(device);
        }
    }
    // Null for a missing node or one that is not a feature, such as a register or converter node.
    ArvGcFeatureNode* Feature(const char* name) const {
        ArvGcNode* node = arv_gc_get_node(gc, name);
        return node != nullptr && ARV_IS_GC_FEATURE_NODE(node) ? ARV_GC_FEATURE_NODE(node) : nullptr;
    }

    std::string xml;
    ArvDevice* device = nullptr;
    ArvGc* gc = nullptr;
};

class GenApiConsumer : public testing::TestWithParam<Model> {
protected:
    // One simulated camera with this model's name. GCCloseLib first clears any library state left
    // from an earlier test. The handles then open parent to child, system down to data stream; a
    // failing ASSERT ends SetUp there.
    void SetUp() override {
        simcam::RemoveAllNodes();
        simcam::NodeConfig config;
        config.path = "/dev/video0";
        config.identity.serialNumber = "SIM00001";
        config.identity.modelName = GetParam().name;
        simcam::AddNode(config);
        g.GCCloseLib();
        ASSERT_EQ(g.GCInitLib(), GC_ERR_SUCCESS);
        ASSERT_EQ(g.TLOpen(&system), GC_ERR_SUCCESS);
        ASSERT_EQ(g.TLUpdateInterfaceList(system, nullptr, 100), GC_ERR_SUCCESS);
        ASSERT_EQ(g.TLOpenInterface(system, e2e::kInterfaceId, &iface), GC_ERR_SUCCESS);
        ASSERT_EQ(g.IFUpdateDeviceList(iface, nullptr, 100), GC_ERR_SUCCESS);
        char id[256] = {};
        size_t size = sizeof id;
        // Device index 0: the only camera added above.
        ASSERT_EQ(g.IFGetDeviceID(iface, 0, id, &size), GC_ERR_SUCCESS);
        ASSERT_EQ(g.IFOpenDevice(iface, id, DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);
        // camera is the device's remote port, the camera's own register space.
        ASSERT_EQ(g.DevGetPort(device, &camera), GC_ERR_SUCCESS);
        size = sizeof id;
        ASSERT_EQ(g.DevGetDataStreamID(device, 0, id, &size), GC_ERR_SUCCESS);
        ASSERT_EQ(g.DevOpenDataStream(device, id, &stream), GC_ERR_SUCCESS);
    }
    void TearDown() override {
        g.GCCloseLib();
        simcam::RemoveAllNodes();
    }

    std::vector<std::pair<const char*, void*>> Ports() const {
        // Index order 0 system to 4 camera; the run, case and unavailable tables below index into
        // it.
        return {{"system", system}, {"interface", iface}, {"device", device}, {"stream", stream}, {"camera", camera}};
    }

    // Queries URL 0 only; size starts at sizeof(T) and the returned type is not checked.
    template <class T>
    T UrlInfo(void* port, URL_INFO_CMD command) {
        T value{};
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size_t size = sizeof value;
        EXPECT_EQ(g.GCGetPortURLInfo(port, 0, command, &type, &value, &size), GC_ERR_SUCCESS) << command;
        return value;
    }

    // The port's one description, read as a consumer reads it: the register
    // address and size from the URL, then the digest checked.
    std::string Description(void* port) {
        uint32_t count = 0;
        EXPECT_EQ(g.GCGetNumPortURLs(port, &count), GC_ERR_SUCCESS);
        EXPECT_EQ(count, 1u);
        const uint64_t address = UrlInfo<uint64_t>(port, URL_INFO_FILE_REGISTER_ADDRESS);
        // Sized from the URL's file size, then filled by one port read at the URL's register
        // address.
        std::string xml(UrlInfo<uint64_t>(port, URL_INFO_FILE_SIZE), '\0');
        size_t size = xml.size();
        EXPECT_EQ(g.GCReadPort(port, address, &xml[0], &size), GC_ERR_SUCCESS);

        // 20 bytes, the length of a SHA-1 digest.
        std::vector<uint8_t> digest(20);
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size = digest.size();
        EXPECT_EQ(g.GCGetPortURLInfo(port, 0, URL_INFO_FILE_SHA1_HASH, &type, digest.data(), &size), GC_ERR_SUCCESS);
        EXPECT_EQ(type, INFO_DATATYPE_BUFFER);
        EXPECT_EQ(digest, test_support::Sha1Digest(xml.data(), xml.size()));
        return xml;
    }

    std::unique_ptr<GenApiView> Load(void* port) {
        auto view = std::make_unique<GenApiView>();
        view->xml = Description(port);
        GenTLApi& api = g;
        view->device =
            genapi_consumer::NewPortDevice([&api, port](uint64_t address, void* data, size_t size, bool write) {
                size_t done = size;
                const GC_ERROR status =
                    write ? api.GCWritePort(port, address, data, &done) : api.GCReadPort(port, address, data, &done);
                return status == GC_ERR_SUCCESS && done == size;
            });
        view->gc = arv_gc_new(view->device, view->xml.data(), view->xml.size());
        // As strict as an application can make it: values within their limits,
        // registers only as their access modes allow.
        arv_gc_set_range_check_policy(view->gc, ARV_RANGE_CHECK_POLICY_ENABLE);
        arv_gc_set_access_check_policy(view->gc, ARV_ACCESS_CHECK_POLICY_ENABLE);
        return view;
    }

    // Sign-extends the 32-bit register, so negative limits such as -100 compare as int64.
    int64_t ReadInt32(void* port, uint64_t address) {
        int32_t value = 0;
        size_t size = sizeof value;
        EXPECT_EQ(g.GCReadPort(port, address, &value, &size), GC_ERR_SUCCESS) << std::hex << address;
        return value;
    }

    void WriteInt32(void* port, uint64_t address, int64_t value) {
        // Only the low 32 bits are written.
        const int32_t word = static_cast<int32_t>(value);
        size_t size = sizeof word;
        EXPECT_EQ(g.GCWritePort(port, address, &word, &size), GC_ERR_SUCCESS) << std::hex << address;
    }

    // Set from the test parameter when the fixture is constructed, before SetUp.
    GenTLApi& g = GetParam().api();
    void* system = nullptr;
    void* iface = nullptr;
    void* device = nullptr;
    void* camera = nullptr;
    void* stream = nullptr;
};

// The features reachable from Root, each once, in category order.
std::vector<std::string> FeaturesFromRoot(ArvGc* gc) {
    // Children are inserted at the front of pending in their listed order, giving depth-first
    // preorder: for Root → {A, B}, all of A's subtree comes before B. seen skips repeated names,
    // unknown names are dropped, and categories themselves are not listed.
    std::vector<std::string> features;
    std::set<std::string> seen;
    std::vector<std::string> pending = {"Root"};
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.erase(pending.begin());
        ArvGcNode* node = arv_gc_get_node(gc, name.c_str());
        if (node == nullptr || !seen.insert(name).second) {
            continue;
        }
        if (ARV_IS_GC_CATEGORY(node)) {
            size_t at = 0;
            for (const GSList* f = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); f != nullptr; f = f->next) {
                pending.insert(pending.begin() + static_cast<long>(at++), static_cast<const char*>(f->data));
            }
        } else {
            features.push_back(name);
        }
    }
    return features;
}

// What driving one feature went wrong with; empty when nothing.
struct Outcome {
    std::vector<std::string> problems;
    std::vector<std::string> unavailable;  // not implemented or not available now
    // Count of features found writable and written back.
    size_t written = 0;
};

// Reads the feature by its type and, when it is writable, writes it: its current
// value again, and for an enumeration every available entry by name, then the
// entry it had.
void Drive(ArvGc* gc, const std::string& name, Outcome& outcome) {
    ArvGcNode* node = arv_gc_get_node(gc, name.c_str());
    if (node == nullptr || !ARV_IS_GC_FEATURE_NODE(node)) {
        outcome.problems.push_back(name + ": no such feature");
        return;
    }
    ArvGcFeatureNode* feature = ARV_GC_FEATURE_NODE(node);
    GError* error = nullptr;
    // Records and clears the pending error, so the next call starts with a null GError as GLib
    // requires.
    auto failed = [&](const char* what) {
        if (error == nullptr) {
            return false;
        }
        outcome.problems.push_back(name + ": " + what + ": " + Message(error));
        g_clear_error(&error);
        return true;
    };
    // && skips the availability query for a feature that is not implemented.
    const bool usable =
        arv_gc_feature_node_is_implemented(feature, &error) && arv_gc_feature_node_is_available(feature, &error);
    if (failed("availability") || !usable) {
        outcome.unavailable.push_back(name);
        return;
    }
    const bool locked = arv_gc_feature_node_is_locked(feature, &error);
    if (failed("lock")) {
        return;
    }
    const ArvGcAccessMode access = arv_gc_feature_node_get_actual_access_mode(feature);
    const bool writable = !locked && (access == ARV_GC_ACCESS_MODE_RW || access == ARV_GC_ACCESS_MODE_WO);
    if (ARV_IS_GC_COMMAND(node)) {
        // Commands return here, before the written count.
        return;  // executed on their own
    }
    if (ARV_IS_GC_ENUMERATION(node)) {
        ArvGcEnumeration* enumeration = ARV_GC_ENUMERATION(node);
        // GNU ?: turns a null string into "".
        const std::string current = arv_gc_enumeration_get_string_value(enumeration, &error) ?: "";
        if (failed("read") || !writable) {
            return;
        }
        guint count = 0;
        const char** entries = arv_gc_enumeration_dup_available_string_values(enumeration, &count, &error);
        if (failed("entries")) {
            return;
        }
        // Entry names are copied before the array is freed.
        std::vector<std::string> names(entries, entries + count);
        g_free(entries);
        // The original entry goes last, so the feature ends as it started.
        names.push_back(current);
        for (const std::string& entry : names) {
            arv_gc_enumeration_set_string_value(enumeration, entry.c_str(), &error);
            if (failed(("set " + entry).c_str())) {
                continue;
            }
            const char* back = arv_gc_enumeration_get_string_value(enumeration, &error);
            // Compared only when the read back raised no error.
            if (!failed("read back") && entry != back) {
                outcome.problems.push_back(name + ": set " + entry + ", read " + back);
            }
        }
    } else if (ARV_IS_GC_BOOLEAN(node)) {
        const gboolean value = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node), &error);
        if (!failed("read") && writable) {
            arv_gc_boolean_set_value(ARV_GC_BOOLEAN(node), value, &error);
            failed("write");
        }
    } else if (ARV_IS_GC_FLOAT(node)) {
        const double value = arv_gc_float_get_value(ARV_GC_FLOAT(node), &error);
        if (!failed("read") && writable) {
            arv_gc_float_set_value(ARV_GC_FLOAT(node), value, &error);
            failed("write");
        }
    } else if (ARV_IS_GC_STRING(node)) {
        const std::string value = arv_gc_string_get_value(ARV_GC_STRING(node), &error) ?: "";
        if (!failed("read") && writable) {
            arv_gc_string_set_value(ARV_GC_STRING(node), value.c_str(), &error);
            failed("write");
        }
    } else if (ARV_IS_GC_INTEGER(node)) {
        const gint64 value = arv_gc_integer_get_value(ARV_GC_INTEGER(node), &error);
        if (!failed("read") && writable) {
            arv_gc_integer_set_value(ARV_GC_INTEGER(node), value, &error);
            failed("write");
        }
    } else {
        outcome.problems.push_back(name + ": a feature of no value type");
        return;
    }
    outcome.written += writable ? 1 : 0;
}

TEST_P(GenApiConsumer, EveryPortServesAVerifiedDescriptionThatTheStrictCheckAccepts) {
    for (const auto& port : Ports()) {
        SCOPED_TRACE(port.first);
        const std::string xml = Description(port.second);
        // An empty list means the strict schema check found nothing.
        EXPECT_EQ(genapi_xml::CheckSchema(xml), std::vector<std::string>{});
    }
}

TEST_P(GenApiConsumer, EveryFeatureFromRootReadsAndEveryWritableOneWritesByName) {
    // Features that are not there to read: the GigE Vision device features of
    // the interface (its type is not GigE Vision) and the end commands of a
    // register-streaming batch that is not open.
    const std::vector<std::vector<std::string>> unavailable = {
        {}, {"GevDeviceIPAddress", "GevDeviceSubnetMask", "GevDeviceMACAddress"}, {},
        {}, {"DeviceFeaturePersistenceEnd", "DeviceRegistersStreamingEnd"},
    };
    const auto ports = Ports();
    for (size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(ports[i].first);
        const auto view = Load(ports[i].second);
        Outcome outcome;
        const std::vector<std::string> features = FeaturesFromRoot(view->gc);
        EXPECT_FALSE(features.empty());
        for (const std::string& feature : features) {
            // The device-lost event's data is read from the event, not polled
            // from a register: its port carries the event's ID.
            if (feature != "EventDeviceLost") {
                Drive(view->gc, feature, outcome);
            }
        }
        // Every driven feature must read, and write where writable, without errors.
        EXPECT_EQ(outcome.problems, std::vector<std::string>{});
        EXPECT_EQ(outcome.unavailable, unavailable[i]);
        // Each port must have at least one writable feature.
        EXPECT_GT(outcome.written, 0u);
    }
}

TEST_P(GenApiConsumer, CommandsExecuteByName) {
    struct Run {
        size_t port;  // index into Ports()
        const char* command;
    };
    // In an order in which each is available; DeviceReset last, as it loses the camera.
    const Run runs[] = {
        {0, "InterfaceUpdateList"},
        {1, "DeviceUpdateList"},
        {4, "HvkCenterX"},
        {4, "HvkCenterY"},
        {4, "DeviceRegistersStreamingStart"},
        {4, "DeviceRegistersStreamingEnd"},
        {4, "DeviceFeaturePersistenceStart"},
        {4, "DeviceFeaturePersistenceEnd"},
        {4, "AcquisitionStart"},
        {4, "AcquisitionStop"},
        {4, "DeviceReset"},
    };
    const auto ports = Ports();
    std::vector<std::unique_ptr<GenApiView>> views;
    // Each run erases its command, so what is left at the end is reachable but never executed.
    std::set<std::string> commands;  // every command reachable from Root
    for (const auto& port : ports) {
        views.push_back(Load(port.second));
        for (const std::string& feature : FeaturesFromRoot(views.back()->gc)) {
            // Only command nodes go into the set.
            if (ARV_IS_GC_COMMAND(arv_gc_get_node(views.back()->gc, feature.c_str()))) {
                commands.insert(feature);
            }
        }
    }
    for (const Run& run : runs) {
        SCOPED_TRACE(run.command);
        commands.erase(run.command);
        // The view of the port that the run names.
        ArvGcFeatureNode* command = views[run.port]->Feature(run.command);
        ASSERT_TRUE(command != nullptr && ARV_IS_GC_COMMAND(command));
        GError* error = nullptr;
        EXPECT_TRUE(arv_gc_feature_node_is_available(command, &error));
        arv_gc_command_execute(ARV_GC_COMMAND(command), &error);
        EXPECT_EQ(error, nullptr) << Message(error);
        g_clear_error(&error);
    }
    EXPECT_EQ(commands, std::set<std::string>{}) << "commands not executed";
}

TEST_P(GenApiConsumer, EnumerationEntriesSetAndReadByTheirPlainNames) {
    struct EntryCase {
        size_t port;  // index into Ports()
        const char* feature;
        const char* entry;
        uint64_t address;  // of the value register; 0 for a constant
        int64_t value;
    };
    // address 0 means a constant entry with no register to check; value is the raw register
    // content the entry must produce.
    const EntryCase cases[] = {
        {0, "TLType", "Custom", 0x940, 6},
        {1, "InterfaceType", "Custom", 0x284, 5},
        {2, "DeviceType", "Custom", 0x808, 5},
        {2, "EventNotification", "On", 0x9A4, 1},
        {2, "EventNotification", "Off", 0x9A4, 0},
        {2, "DeviceEndianessMechanism", "Legacy", 0x94C, 0},
        {3, "StreamType", "Custom", 0x100, 5},
        {3, "StreamBufferHandlingMode", "OldestFirst", 0x108, 0},
        {4, "AcquisitionMode", "Continuous", 0, 0},
        {4, "TriggerSelector", "FrameStart", 0, 0},
        {4, "TriggerMode", "On", 0x10000C98, 1},
        {4, "TriggerMode", "Off", 0x10000C98, 0},
        {4, "TriggerSource", "Line1", 0x1000135C, 1},
        {4, "TriggerActivation", "LevelLow", 0x100013E0, 4},
        {4, "PixelFormat", "YUV422_8_UYVY", 0x100004FC, 0x0210001F},
        {4, "ExposureAuto", "Continuous", 0x10000580, 1},
        {4, "ExposureAuto", "Off", 0x10000580, 0},
        {4, "TestPattern", "Testimage2", 0x100006A8, 4},
        {4, "HvkColorSpace", "sRgb", 0x100007F8, 1},
        {4, "BalanceRatioSelector", "Blue", 0, 0},
        {4, "DeviceTLType", "Custom", 0, 0},
    };
    const auto ports = Ports();
    std::vector<std::unique_ptr<GenApiView>> views;
    for (const auto& port : ports) {
        views.push_back(Load(port.second));
    }
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + "=" + c.entry);
        ArvGcFeatureNode* feature = views[c.port]->Feature(c.feature);
        ASSERT_TRUE(feature != nullptr && ARV_IS_GC_ENUMERATION(feature));
        ArvGcEnumeration* enumeration = ARV_GC_ENUMERATION(feature);
        GError* error = nullptr;
        // Read-only enumerations are only read back.
        if (arv_gc_feature_node_get_actual_access_mode(feature) != ARV_GC_ACCESS_MODE_RO) {
            arv_gc_enumeration_set_string_value(enumeration, c.entry, &error);
            EXPECT_EQ(error, nullptr) << Message(error);
            g_clear_error(&error);
        }
        const char* read = arv_gc_enumeration_get_string_value(enumeration, &error);
        EXPECT_EQ(error, nullptr) << Message(error);
        g_clear_error(&error);
        EXPECT_STREQ(read, c.entry);
        if (c.address != 0) {
            EXPECT_EQ(ReadInt32(ports[c.port].second, c.address), c.value);
        }
    }
    // The selector (left at Blue above) moves BalanceRatio to that channel's register.
    GError* error = nullptr;
    // BalanceWhiteAuto Off unlocks BalanceRatio. Ratio 1.0 is register 4096 by FloatCases, so 2.0
    // must store 8192 at the Blue channel's register.
    arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(views[4]->Feature("BalanceWhiteAuto")), "Off", &error);
    arv_gc_float_set_value(ARV_GC_FLOAT(views[4]->Feature("BalanceRatio")), 2.0, &error);
    EXPECT_EQ(error, nullptr) << Message(error);
    g_clear_error(&error);
    EXPECT_EQ(ReadInt32(camera, 0x100008BC), 8192);
}

struct FloatCase {
    const char* feature;
    uint64_t address;  // of the value register
    int64_t registerMin;
    int64_t registerMax;
    double min;  // in feature units
    double max;
    // Entries set first so the feature can be written.
    std::vector<std::pair<const char*, const char*>> before;  // enumeration entries that unlock it
};

// The Float features with the register limits of the register model; the model's
// exposure and gain limits are filled in per model.
std::vector<FloatCase> FloatCases(const Model& m) {
    // The feature limits follow from the register limits: frame rate 20 to 2559 divides by 10,
    // Gamma by 100, the ratio by 4096 (32767 / 4096 = 7.999755859375), and the signal delay by
    // 1000.
    return {
        {"ExposureTime",
         0x10000590,
         m.exposureMin,
         m.exposureMax,
         static_cast<double>(m.exposureMin),
         static_cast<double>(m.exposureMax),
         {{"ExposureAuto", "Off"}}},
        {"AcquisitionFrameRate", 0x100006B8, 20, 2559, 2.0, 255.9, {}},
        {"Gain", 0x100005A0, 256, m.gainMax, 0.0, 20 * std::log10(m.gainMax / 256.0), {{"GainAuto", "Off"}}},
        {"Gamma", 0x10000808, 13, 300, 0.13, 3.0, {{"HvkColorSpace", "Off"}}},
        {"HvkSharpnessEnhancement", 0x100006CC, 0, 100, 0.0, 1.0, {}},
        {"HvkBrightness", 0x100006E0, -100, 100, -1.0, 1.0, {}},
        {"HvkContrast", 0x10000774, -100, 100, -1.0, 1.0, {}},
        {"BalanceRatio", 0x1000089C, 4096, 32767, 1.0, 7.999755859375, {{"BalanceWhiteAuto", "Off"}}},
        {"HvkPeriodicSignalDelay", 0x10001820, -1000000000, 1000000000, -1000000.0, 1000000.0, {}},
    };
}

// The register value that the description makes of a feature value: its
// converter's FormulaTo as the GenApi engine evaluates it (no converter: the value).
double ToRegister(const genapi_xml::Document& document, const char* feature, double value) {
    // Follows the feature's pValue; assumes the feature exists in the document.
    const genapi_xml::Node* converter = document.Find(document.Find(feature)->Child("pValue"));
    if (converter == nullptr || converter->type != "Converter") {
        return value;
    }
    ArvEvaluator* evaluator = arv_evaluator_new(converter->Child("FormulaTo").c_str());
    // FormulaTo takes the feature value as the variable FROM.
    arv_evaluator_set_double_variable(evaluator, "FROM", value);
    GError* error = nullptr;
    const double result = arv_evaluator_evaluate_as_double(evaluator, &error);
    EXPECT_EQ(error, nullptr) << Message(error);
    g_clear_error(&error);
    g_object_unref(evaluator);
    return result;
}

TEST_P(GenApiConsumer, FloatLimitsConvertExactlyToTheRegisterLimits) {
    const auto view = Load(camera);
    // Parsed separately so ToRegister can read the converter formulas directly.
    const genapi_xml::Document document = genapi_xml::Parse(view->xml.data(), view->xml.size());
    for (const FloatCase& c : FloatCases(GetParam())) {
        SCOPED_TRACE(c.feature);
        GError* error = nullptr;
        for (const auto& entry : c.before) {
            // Any error from these unlocking writes ends the test.
            arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(view->Feature(entry.first)), entry.second, &error);
            ASSERT_EQ(error, nullptr) << Message(error);
        }
        ArvGcFloat* feature = ARV_GC_FLOAT(view->Feature(c.feature));
        const double min = arv_gc_float_get_min(feature, &error);
        const double max = arv_gc_float_get_max(feature, &error);
        ASSERT_EQ(error, nullptr) << Message(error);
        EXPECT_DOUBLE_EQ(min, c.min);
        EXPECT_DOUBLE_EQ(max, c.max);

        // Min and Max convert to the register limits: exactly when the converted
        // value is rounded to the nearest register value, at most one register
        // step below when an engine (aravis) truncates it.
        for (const auto& limit : {std::make_pair(max, c.registerMax), std::make_pair(min, c.registerMin)}) {
            // The formula itself must round exactly to the limit; for Brixmo's gain, 20·log10(50)
            // maps back to 12800.
            EXPECT_EQ(std::llround(ToRegister(document, c.feature, limit.first)), limit.second) << limit.first;
            arv_gc_float_set_value(feature, limit.first, &error);
            EXPECT_EQ(error, nullptr) << limit.first << ": " << Message(error);
            g_clear_error(&error);
            // What aravis stores may be one step low, because it truncates the converted value.
            EXPECT_LE(std::llabs(ReadInt32(camera, c.address) - limit.second), 1) << limit.first;
        }
        // A register at its limit reads as a value within [Min, Max] that converts
        // back to that register value.
        for (const int64_t raw : {c.registerMax, c.registerMin}) {
            // Sets the raw register directly, bypassing the engine, then reads the feature.
            WriteInt32(camera, c.address, raw);
            const double value = arv_gc_float_get_value(feature, &error);
            EXPECT_EQ(error, nullptr) << raw << ": " << Message(error);
            g_clear_error(&error);
            EXPECT_GE(value, min) << raw;
            EXPECT_LE(value, max) << raw;
            // The value read back must convert back to the raw value written.
            EXPECT_EQ(std::llround(ToRegister(document, c.feature, value)), raw) << value;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, GenApiConsumer, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<Model>& info) { return std::string(info.param.name); });

}  // namespace
