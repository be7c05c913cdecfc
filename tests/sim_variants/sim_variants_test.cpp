// The simulation variants as a consumer that loads producers with RTLD_DEEPBIND
// uses them: no LD_PRELOAD, and nothing of the simulated camera in the process
// but what the variant carries. The deliverables, loaded the same way, find no
// simulated camera, and their files hold none of it.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exported/GenTLApi.h"
#include "exported/LibraryFile.h"

namespace {

// Sanitizer runtimes refuse RTLD_DEEPBIND; there the files load as usual, which
// binds the variant's calls no differently (its interposers are local to it).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

constexpr uint64_t kAcquisitionStartAddress = 0x10001934;
constexpr uint64_t kAcquisitionStopAddress = 0x10001938;
constexpr uint64_t kWaitMs = 30000;

// Loads a producer file once per process, the simulated cameras of a variant
// being those SIMCAM_CAMERAS names at that moment.
GenTLApi& Load(const std::string& path, const char* cameras) {
    static std::map<std::string, GenTLApi> loaded;
    auto it = loaded.find(path);
    if (it != loaded.end()) {
        return it->second;
    }
    setenv("SIMCAM_CAMERAS", cameras, 1);
    GenTLApi& api = loaded[path];
    std::string error;
    if (!LoadGenTL(path, api, error, kLoadFlags)) {
        ADD_FAILURE() << "cannot load " << path << ": " << error;
        api.library = nullptr;
    }
    unsetenv("SIMCAM_CAMERAS");
    return api;
}

// The IDs of every device of every interface the producer lists.
std::vector<std::string> ListDevices(GenTLApi& g, TL_HANDLE system) {
    std::vector<std::string> ids;
    uint32_t interfaces = 0;
    EXPECT_EQ(g.TLUpdateInterfaceList(system, nullptr, 1000), GC_ERR_SUCCESS);
    EXPECT_EQ(g.TLGetNumInterfaces(system, &interfaces), GC_ERR_SUCCESS);
    for (uint32_t i = 0; i < interfaces; ++i) {
        char id[256] = "";
        size_t size = sizeof id;
        IF_HANDLE iface = nullptr;
        uint32_t devices = 0;
        if (g.TLGetInterfaceID(system, i, id, &size) != GC_ERR_SUCCESS ||
            g.TLOpenInterface(system, id, &iface) != GC_ERR_SUCCESS) {
            ADD_FAILURE() << "interface " << i;
            continue;
        }
        EXPECT_EQ(g.IFUpdateDeviceList(iface, nullptr, 1000), GC_ERR_SUCCESS);
        EXPECT_EQ(g.IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
        for (uint32_t d = 0; d < devices; ++d) {
            char device[256] = "";
            size = sizeof device;
            EXPECT_EQ(g.IFGetDeviceID(iface, d, device, &size), GC_ERR_SUCCESS);
            ids.emplace_back(device);
        }
        EXPECT_EQ(g.IFClose(iface), GC_ERR_SUCCESS);
    }
    return ids;
}

template <class T>
T BufferInfo(GenTLApi& g, DS_HANDLE stream, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
    T value{};
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    EXPECT_EQ(g.DSGetBufferInfo(stream, buffer, command, &type, &value, &size), GC_ERR_SUCCESS) << command;
    return value;
}

void WriteCommand(GenTLApi& g, PORT_HANDLE port, uint64_t address) {
    const uint32_t one = 1;
    size_t size = sizeof one;
    EXPECT_EQ(g.GCWritePort(port, address, &one, &size), GC_ERR_SUCCESS) << std::hex << address;
}

struct Variant {
    const char* model;
    const char* simulation;   // the variant's file
    const char* deliverable;  // the real producer's file
};

void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.model;
}

const Variant kVariants[] = {
    {"Brixmo", BRIXMO_SIM_PRODUCER, BRIXMO_PRODUCER},
    {"Plomvex", PLOMVEX_SIM_PRODUCER, PLOMVEX_PRODUCER},
};

class SimVariant : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        const char* preload = std::getenv("LD_PRELOAD");
        ASSERT_TRUE(preload == nullptr || std::string(preload).find("simcam") == std::string::npos)
            << "these checks need a process without the preloaded simulated camera";
    }

    // Loads `file` for the parameter's model, initialises it and opens its system
    // module into `system`.
    GenTLApi& OpenSystem(const char* file, TL_HANDLE* system) {
        GenTLApi& g = Load(file, GetParam().model);
        EXPECT_NE(g.library, nullptr);
        if (g.library != nullptr) {
            EXPECT_EQ(g.GCInitLib(), GC_ERR_SUCCESS);
            EXPECT_EQ(g.TLOpen(system), GC_ERR_SUCCESS);
        }
        return g;
    }
};

// Opens the simulated camera and grabs a frame through the exported functions.
TEST_P(SimVariant, OpensTheSimulatedCameraAndGrabsAFrame) {
    const Variant& v = GetParam();
    TL_HANDLE system = nullptr;
    GenTLApi& g = OpenSystem(v.simulation, &system);
    ASSERT_NE(system, nullptr);
    const std::vector<std::string> devices = ListDevices(g, system);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].find(std::string("Trelk:") + v.model + " (SIM"), 0u) << devices[0];

    char ifaceId[256] = "";
    size_t size = sizeof ifaceId;
    IF_HANDLE iface = nullptr;
    ASSERT_EQ(g.TLGetInterfaceID(system, 0, ifaceId, &size), GC_ERR_SUCCESS);
    ASSERT_EQ(g.TLOpenInterface(system, ifaceId, &iface), GC_ERR_SUCCESS);
    ASSERT_EQ(g.IFUpdateDeviceList(iface, nullptr, 1000), GC_ERR_SUCCESS);
    DEV_HANDLE device = nullptr;
    PORT_HANDLE port = nullptr;
    DS_HANDLE stream = nullptr;
    ASSERT_EQ(g.IFOpenDevice(iface, devices[0].c_str(), DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);
    ASSERT_EQ(g.DevGetPort(device, &port), GC_ERR_SUCCESS);
    ASSERT_EQ(g.DevOpenDataStream(device, "Stream0", &stream), GC_ERR_SUCCESS);
    size_t payload = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size = sizeof payload;
    ASSERT_EQ(g.DSGetInfo(stream, STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size), GC_ERR_SUCCESS);
    ASSERT_GT(payload, 0u);

    std::vector<BUFFER_HANDLE> buffers(2);
    for (BUFFER_HANDLE& buffer : buffers) {
        ASSERT_EQ(g.DSAllocAndAnnounceBuffer(stream, payload, nullptr, &buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(g.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    }
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(g.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
    ASSERT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    WriteCommand(g, port, kAcquisitionStartAddress);
    EVENT_NEW_BUFFER_DATA data{};
    size = sizeof data;
    EXPECT_EQ(g.EventGetData(event, &data, &size, kWaitMs), GC_ERR_SUCCESS);
    if (data.BufferHandle != nullptr) {
        EXPECT_FALSE(BufferInfo<bool8_t>(g, stream, data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE));
        EXPECT_EQ(BufferInfo<size_t>(g, stream, data.BufferHandle, BUFFER_INFO_SIZE_FILLED), payload);
        EXPECT_GT(BufferInfo<size_t>(g, stream, data.BufferHandle, BUFFER_INFO_WIDTH), 0u);
    }
    WriteCommand(g, port, kAcquisitionStopAddress);
    EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(g.GCUnregisterEvent(stream, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    EXPECT_EQ(g.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : buffers) {
        EXPECT_EQ(g.DSRevokeBuffer(stream, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(g.DSClose(stream), GC_ERR_SUCCESS);
    EXPECT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
    EXPECT_EQ(g.IFClose(iface), GC_ERR_SUCCESS);
    EXPECT_EQ(g.TLClose(system), GC_ERR_SUCCESS);
    EXPECT_EQ(g.GCCloseLib(), GC_ERR_SUCCESS);
}

// The deliverable, loaded the same way (after the variant or not), reaches only
// the machine's own capture nodes: no simulated camera answers it.
TEST_P(SimVariant, DeliverableFindsNoSimulatedCamera) {
    TL_HANDLE system = nullptr;
    GenTLApi& g = OpenSystem(GetParam().deliverable, &system);
    ASSERT_NE(system, nullptr);
    for (const std::string& id : ListDevices(g, system)) {
        EXPECT_EQ(id.find("(SIM"), std::string::npos) << id;
    }
    EXPECT_EQ(g.TLClose(system), GC_ERR_SUCCESS);
    EXPECT_EQ(g.GCCloseLib(), GC_ERR_SUCCESS);
}

// A SIMCAM_CAMERAS value as the variant reads it when it loads: a good one
// gives its cameras and prints nothing of the simulated camera; each entry of a
// bad one is reported on standard error, and the value gives no camera.
struct CamerasValue {
    const char* name;
    const char* value;
    int brixmoCameras;     // cameras the Brixmo variant lists
    const char* reported;  // a line on standard error; nullptr: none of the simulated camera
};

void PrintTo(const CamerasValue& c, std::ostream* os) {
    *os << c.value;
}

const CamerasValue kCamerasValues[] = {
    {"Good", "Brixmo,Plomvex,Brixmo", 2, nullptr},
    {"UnknownModel", "Foo", 0,
     "simcam: SIMCAM_CAMERAS entry 'Foo' names no known camera model (known: Brixmo, Plomvex)\n"},
    {"WrongCase", "brixmo", 0,
     "simcam: SIMCAM_CAMERAS entry 'brixmo' names no known camera model (known: Brixmo, Plomvex)\n"},
    {"WrongSeparator", "Brixmo;Plomvex", 0,
     "simcam: SIMCAM_CAMERAS entry 'Brixmo;Plomvex' names no known camera model (known: Brixmo, Plomvex)\n"
     "simcam: ignoring SIMCAM_CAMERAS value 'Brixmo;Plomvex': no simulated camera\n"},
    {"OneMisspelt", "Brixmo,Plomvx", 0,
     "simcam: SIMCAM_CAMERAS entry 'Plomvx' names no known camera model (known: Brixmo, Plomvex)\n"
     "simcam: ignoring SIMCAM_CAMERAS value 'Brixmo,Plomvx': no simulated camera\n"},
};

// In a child process: loads a copy of the Brixmo variant of its own (a file
// loaded before in the process would not read the value again) and ends with
// the number of cameras the variant lists.
[[noreturn]] void LoadAndCountCameras(const char* value) {
    setenv("SIMCAM_CAMERAS", value, 1);
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("simcam-variant-" + std::to_string(getpid()) + ".cti");
    std::error_code failed;
    std::filesystem::copy_file(BRIXMO_SIM_PRODUCER, copy, std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) {
        std::_Exit(101);
    }
    GenTLApi g;
    std::string error;
    const bool loaded = LoadGenTL(copy.string(), g, error, kLoadFlags);
    std::filesystem::remove(copy, failed);
    TL_HANDLE system = nullptr;
    if (!loaded || g.GCInitLib() != GC_ERR_SUCCESS || g.TLOpen(&system) != GC_ERR_SUCCESS) {
        std::_Exit(100);
    }
    std::_Exit(static_cast<int>(ListDevices(g, system).size()));
}

class SimcamCameras : public ::testing::TestWithParam<CamerasValue> {};

TEST_P(SimcamCameras, VariantReportsEveryBadEntryWhenItLoads) {
    // A child process for each value (forked: a test program built for another
    // machine and run under an emulator cannot execute itself again).
    GTEST_FLAG_SET(death_test_style, "fast");
    const CamerasValue& c = GetParam();
    if (c.reported == nullptr) {
        EXPECT_EXIT(LoadAndCountCameras(c.value), ::testing::ExitedWithCode(c.brixmoCameras),
                    ::testing::Not(::testing::HasSubstr("simcam")));
    } else {
        EXPECT_EXIT(LoadAndCountCameras(c.value), ::testing::ExitedWithCode(c.brixmoCameras),
                    ::testing::HasSubstr(c.reported));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, SimcamCameras, ::testing::ValuesIn(kCamerasValues),
                         [](const ::testing::TestParamInfo<CamerasValue>& info) { return info.param.name; });

// Symbols of a file: its whole symbol table (demangled) when it has one, and the
// names it imports from other libraries.
struct FileSymbols {
    std::string table;
    std::set<std::string> imported;
};

FileSymbols ReadSymbols(const std::string& path) {
    FileSymbols symbols;
    const CommandResult table = RunCommand(std::string("'") + SIM_NM + "' -C '" + path + "' 2>/dev/null");
    symbols.table = table.out;
    const CommandResult imports = RunCommand(std::string("'") + SIM_NM + "' -D --undefined-only '" + path + "'");
    EXPECT_EQ(imports.status, 0) << path;
    std::istringstream lines(imports.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::string name = line.substr(line.rfind(' ') + 1);
        symbols.imported.insert(name.substr(0, name.find('@')));
    }
    return symbols;
}

// The calls the simulated camera interposes: a deliverable takes them from the C
// library; a variant defines them itself and imports none of them.
const char* const kInterposed[] = {"open", "close", "ioctl", "mmap", "glob", "poll"};

TEST_P(SimVariant, DeliverableFileHoldsNoSimulatedCamera) {
    const Variant& v = GetParam();
    const FileSymbols deliverable = ReadSymbols(v.deliverable);
    const FileSymbols variant = ReadSymbols(v.simulation);
    for (const char* name : kInterposed) {
        EXPECT_EQ(deliverable.imported.count(name), 1u) << v.deliverable << " does not import " << name;
        EXPECT_EQ(variant.imported.count(name), 0u) << v.simulation << " imports " << name;
    }
    if (!variant.table.empty()) {  // files that keep their symbol tables
        EXPECT_NE(variant.table.find("simcam::"), std::string::npos);
        EXPECT_EQ(deliverable.table.find("simcam::"), std::string::npos) << v.deliverable;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, SimVariant, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return info.param.model; });

}  // namespace
