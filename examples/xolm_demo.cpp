// xolm_demo: a minimal GenTL consumer. It loads a producer (.cti) with dlopen,
// lists the interfaces and their devices, opens the first camera, prints its
// vendor, model and serial number from the camera's bootstrap registers, grabs a
// number of frames (default 10) printing frame id, size and a checksum of each,
// then closes everything. Every step prints its status; the exit status is 0
// only when every step succeeded.
//
//     xolm_demo <producer.cti> [frames]
#include <dlfcn.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gentl/GenTL.h"

namespace {

// Bootstrap registers of the camera (GenCP), 64-byte texts.
constexpr uint64_t kVendorNameAddress = 0x0004;
constexpr uint64_t kModelNameAddress = 0x0044;
constexpr uint64_t kSerialNumberAddress = 0x0144;
// Each text read asks for this many bytes.
constexpr size_t kBootstrapTextSize = 64;
// Command registers of the camera description: AcquisitionStart and AcquisitionStop.
constexpr uint64_t kAcquisitionStartAddress = 0x10001934;
constexpr uint64_t kAcquisitionStopAddress = 0x10001938;
// This many buffers are announced and then cycled for the whole grab.
constexpr size_t kBufferCount = 4;
// The frame timeout bounds each EventGetData wait. The list timeout goes to both the interface and
// the device list updates.
constexpr uint64_t kFrameTimeoutMs = 5000;
constexpr uint64_t kListTimeoutMs = 1000;

// clang-format off
#define DEMO_FUNCTIONS(X) \
    X(GCInitLib) \
    X(GCCloseLib) \
    X(GCGetLastError) \
    X(TLOpen) \
    X(TLClose) \
    X(TLUpdateInterfaceList) \
    X(TLGetNumInterfaces) \
    X(TLGetInterfaceID) \
    X(TLOpenInterface) \
    X(IFClose) \
    X(IFUpdateDeviceList) \
    X(IFGetNumDevices) \
    X(IFGetDeviceID) \
    X(IFGetDeviceInfo) \
    X(IFOpenDevice) \
    X(DevClose) \
    X(DevGetPort) \
    X(DevGetNumDataStreams) \
    X(DevGetDataStreamID) \
    X(DevOpenDataStream) \
    X(DSClose) \
    X(DSGetInfo) \
    X(DSAllocAndAnnounceBuffer) \
    X(DSQueueBuffer) \
    X(DSRevokeBuffer) \
    X(DSFlushQueue) \
    X(DSStartAcquisition) \
    X(DSStopAcquisition) \
    X(DSGetBufferInfo) \
    X(GCRegisterEvent) \
    X(GCUnregisterEvent) \
    X(EventGetData) \
    X(GCReadPort) \
    X(GCWritePort)
// clang-format on

struct Producer {
// Each name in DEMO_FUNCTIONS becomes a member of the function-pointer type P<name> from GenTL.h,
// null until Load resolves it.
#define DEMO_MEMBER(name) P##name name = nullptr;
    DEMO_FUNCTIONS(DEMO_MEMBER)
#undef DEMO_MEMBER
    void* library = nullptr;
};

bool Load(const char* path, Producer& p) {
    // RTLD_NOW resolves the library's own dependencies at load, so a missing one fails here rather
    // than at a later call.
    p.library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (p.library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return false;
    }
    bool complete = true;
// The expansion goes on past a missing symbol, so every missing export is reported, not just the
// first.
#define DEMO_RESOLVE(name)                                            \
    p.name = reinterpret_cast<P##name>(dlsym(p.library, #name));      \
    if (p.name == nullptr) {                                          \
        std::fprintf(stderr, "%s does not export %s\n", path, #name); \
        complete = false;                                             \
    }
    DEMO_FUNCTIONS(DEMO_RESOLVE)
#undef DEMO_RESOLVE
    return complete;
}

// Prints one step's status; on failure also the producer's last error.
class Steps {
public:
    explicit Steps(Producer& p) : p_(p) {}

    // code is passed in and out: it starts as the step's status and becomes the producer's last
    // error code. The text is emptied whenever GCGetLastError is absent or fails, so no stale text
    // is printed.
    bool Check(const std::string& step, GC_ERROR status) {
        if (status == GC_ERR_SUCCESS) {
            std::printf("[ ok ] %s\n", step.c_str());
            return true;
        }
        GC_ERROR code = status;
        char text[512] = "";
        size_t size = sizeof text;
        if (p_.GCGetLastError == nullptr || p_.GCGetLastError(&code, text, &size) != GC_ERR_SUCCESS) {
            text[0] = '\0';
        }
        std::printf("[FAIL] %s: status %d (last error %d: %s)\n", step.c_str(), static_cast<int>(status),
                    static_cast<int>(code), text);
        // failed_ stays set for good; Grab and main read it to skip later work and to pick the
        // exit status.
        failed_ = true;
        return false;
    }
    // A failed check of the demo's own (no GenTL call, so no last error).
    void Fail(const std::string& step) {
        std::printf("[FAIL] %s\n", step.c_str());
        failed_ = true;
    }
    bool Failed() const { return failed_; }

private:
    Producer& p_;
    bool failed_ = false;
};

std::string ReadText(Producer& p, Steps& steps, PORT_HANDLE port, uint64_t address, const char* name) {
    // The buffer is one byte longer than the request and zeroed, so even a full 64-byte answer
    // leaves a terminating NUL.
    char text[kBootstrapTextSize + 1] = {};
    size_t size = kBootstrapTextSize;
    if (!steps.Check(std::string("GCReadPort ") + name, p.GCReadPort(port, address, text, &size))) {
        return "";
    }
    return text;
}

// One buffer info value; zero (or null) when the producer cannot answer it.
template <class T>
T BufferInfo(Producer& p, DS_HANDLE stream, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
    // size starts at sizeof(T); any failure returns a fresh T{}, so a partly written value is
    // never used.
    T value{};
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    if (p.DSGetBufferInfo(stream, buffer, command, &type, &value, &size) != GC_ERR_SUCCESS) {
        return T{};
    }
    return value;
}

// FNV-1a over the filled bytes.
uint32_t Checksum(const uint8_t* data, uint64_t size) {
    // A size of 0 returns the starting value unchanged.
    uint32_t hash = 2166136261u;
    for (uint64_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 16777619u;
    }
    return hash;
}

void WriteCommand(Producer& p, Steps& steps, PORT_HANDLE port, uint64_t address, const char* name) {
    // A command register is triggered by writing a 32-bit 1.
    const uint32_t one = 1;
    size_t size = sizeof one;
    steps.Check(std::string("GCWritePort ") + name, p.GCWritePort(port, address, &one, &size));
}

// Lists the interfaces and their devices; returns the first interface that has
// a device, opened, with the device's ID, or null.
IF_HANDLE FindCamera(Producer& p, Steps& steps, TL_HANDLE system, std::string& deviceId) {
    // A failed list update or count ends the search with nullptr. A failure on one interface or
    // device only skips that entry.
    uint32_t interfaces = 0;
    if (!steps.Check("TLUpdateInterfaceList", p.TLUpdateInterfaceList(system, nullptr, kListTimeoutMs)) ||
        !steps.Check("TLGetNumInterfaces", p.TLGetNumInterfaces(system, &interfaces))) {
        return nullptr;
    }
    std::printf("%u interface(s)\n", interfaces);
    IF_HANDLE found = nullptr;
    for (uint32_t i = 0; i < interfaces; ++i) {
        char id[256] = "";
        size_t size = sizeof id;
        if (!steps.Check("TLGetInterfaceID", p.TLGetInterfaceID(system, i, id, &size))) {
            continue;
        }
        std::printf("  interface %u: %s\n", i, id);
        IF_HANDLE iface = nullptr;
        uint32_t devices = 0;
        if (!steps.Check("TLOpenInterface", p.TLOpenInterface(system, id, &iface))) {
            continue;
        }
        if (steps.Check("IFUpdateDeviceList", p.IFUpdateDeviceList(iface, nullptr, kListTimeoutMs)) &&
            steps.Check("IFGetNumDevices", p.IFGetNumDevices(iface, &devices))) {
            std::printf("  %u device(s)\n", devices);
            for (uint32_t d = 0; d < devices; ++d) {
                char device[256] = "";
                size = sizeof device;
                if (!steps.Check("IFGetDeviceID", p.IFGetDeviceID(iface, d, device, &size))) {
                    continue;
                }
                char model[256] = "";
                INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
                size = sizeof model;
                p.IFGetDeviceInfo(iface, device, DEVICE_INFO_MODEL, &type, model, &size);
                std::printf("    device %u: %s (%s)\n", d, device, model);
                // The ID is taken from the first device listed, while no interface has yet been
                // kept.
                if (found == nullptr && deviceId.empty()) {
                    deviceId = device;
                }
            }
        }
        // The interface that supplied the ID is kept open and returned, and every other one is
        // closed. Devices on later interfaces are listed but never chosen.
        if (found == nullptr && !deviceId.empty()) {
            found = iface;
        } else {
            steps.Check("IFClose", p.IFClose(iface));
        }
    }
    return found;
}

// Buffers are announced and queued, the event is registered, the stream is started and then the
// camera. Each frame is read and requeued. Teardown runs in reverse, whichever of these steps
// succeeded.
void Grab(Producer& p, Steps& steps, DEV_HANDLE device, PORT_HANDLE port, unsigned long frames) {
    uint32_t streams = 0;
    if (!steps.Check("DevGetNumDataStreams", p.DevGetNumDataStreams(device, &streams))) {
        return;
    }
    if (streams == 0) {
        steps.Fail("the device offers no data stream");
        return;
    }
    char streamId[256] = "";
    size_t size = sizeof streamId;
    DS_HANDLE stream = nullptr;
    if (!steps.Check("DevGetDataStreamID", p.DevGetDataStreamID(device, 0, streamId, &size)) ||
        !steps.Check(std::string("DevOpenDataStream ") + streamId, p.DevOpenDataStream(device, streamId, &stream))) {
        return;
    }
    size_t payload = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size = sizeof payload;
    // If the payload query fails, payload stays 0; no buffers are announced, and acquisition is
    // skipped.
    if (steps.Check("DSGetInfo STREAM_INFO_PAYLOAD_SIZE",
                    p.DSGetInfo(stream, STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size))) {
        std::printf("payload size: %zu bytes\n", payload);
    }
    std::vector<BUFFER_HANDLE> buffers;
    for (size_t i = 0; i < kBufferCount && payload != 0; ++i) {
        BUFFER_HANDLE buffer = nullptr;
        if (steps.Check("DSAllocAndAnnounceBuffer", p.DSAllocAndAnnounceBuffer(stream, payload, nullptr, &buffer))) {
            buffers.push_back(buffer);
            steps.Check("DSQueueBuffer", p.DSQueueBuffer(stream, buffer));
        }
    }
    EVENT_HANDLE event = nullptr;
    // Any step failed so far in the whole run, not only in Grab, stops acquisition from starting.
    // The flush and close below still run.
    const bool ready =
        !buffers.empty() && !steps.Failed() &&
        steps.Check("GCRegisterEvent EVENT_NEW_BUFFER", p.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event));
    if (ready &&
        steps.Check("DSStartAcquisition", p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE))) {
        // The camera is told to start only after the stream is started with buffers queued, so its
        // first frames have somewhere to land.
        WriteCommand(p, steps, port, kAcquisitionStartAddress, "AcquisitionStart");
        for (unsigned long n = 0; n < frames && !steps.Failed(); ++n) {
            EVENT_NEW_BUFFER_DATA data{};
            size = sizeof data;
            if (!steps.Check("EventGetData", p.EventGetData(event, &data, &size, kFrameTimeoutMs))) {
                break;
            }
            const uint64_t frameId = BufferInfo<uint64_t>(p, stream, data.BufferHandle, BUFFER_INFO_FRAMEID);
            const uint64_t filled = BufferInfo<uint64_t>(p, stream, data.BufferHandle, BUFFER_INFO_SIZE_FILLED);
            const uint64_t width = BufferInfo<uint64_t>(p, stream, data.BufferHandle, BUFFER_INFO_WIDTH);
            const uint64_t height = BufferInfo<uint64_t>(p, stream, data.BufferHandle, BUFFER_INFO_HEIGHT);
            // Only the low byte of the answer is taken as the flag.
            const bool incomplete =
                BufferInfo<uint64_t>(p, stream, data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE) & 0xFF;
            const uint8_t* base =
                static_cast<const uint8_t*>(BufferInfo<void*>(p, stream, data.BufferHandle, BUFFER_INFO_BASE));
            // No checksum is taken without a base address or for an incomplete frame; 0 is printed
            // instead.
            const uint32_t checksum = base != nullptr && !incomplete ? Checksum(base, filled) : 0;
            std::printf("frame %lu: id %" PRIu64 ", %" PRIu64 " bytes (%" PRIu64 " x %" PRIu64 "), checksum 0x%08x%s\n",
                        n + 1, frameId, filled, width, height, checksum, incomplete ? " (incomplete)" : "");
            // Requeuing lets the four buffers cycle for any number of frames. A failed requeue
            // sets Failed and ends the loop.
            steps.Check("DSQueueBuffer", p.DSQueueBuffer(stream, data.BufferHandle));
        }
        // The camera is stopped before the stream, the reverse of the start.
        WriteCommand(p, steps, port, kAcquisitionStopAddress, "AcquisitionStop");
        steps.Check("DSStopAcquisition", p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT));
    }
    // The event is unregistered only when registration gave a handle.
    if (event != nullptr) {
        steps.Check("GCUnregisterEvent", p.GCUnregisterEvent(stream, EVENT_NEW_BUFFER));
    }
    // Queued and delivered buffers are discarded before each announced buffer is revoked.
    steps.Check("DSFlushQueue ACQ_QUEUE_ALL_DISCARD", p.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD));
    for (BUFFER_HANDLE buffer : buffers) {
        steps.Check("DSRevokeBuffer", p.DSRevokeBuffer(stream, buffer, nullptr, nullptr));
    }
    steps.Check("DSClose", p.DSClose(stream));
}

}  // namespace

// Returns 2 for bad arguments, 1 when loading fails or any step failed, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <producer.cti> [frames]\n", argv[0]);
        return 2;
    }
    unsigned long frames = 10;
    if (argc == 3) {
        char* end = nullptr;
        frames = std::strtoul(argv[2], &end, 10);
        // strtoul accepts a leading '-' and wraps it (\"-1\" becomes the largest unsigned long),
        // hence the explicit check. \"10x\" fails on end, and \"0\" fails as zero.
        if (end == argv[2] || *end != '\0' || frames == 0 || argv[2][0] == '-') {
            std::fprintf(stderr, "frames must be a positive number, not '%s'\n", argv[2]);
            return 2;
        }
    }
    Producer p;
    if (!Load(argv[1], p)) {
        return 1;
    }
    Steps steps(p);
    // Each object opened is closed on the way out, in reverse order of opening.
    if (steps.Check("GCInitLib", p.GCInitLib())) {
        TL_HANDLE system = nullptr;
        if (steps.Check("TLOpen", p.TLOpen(&system))) {
            std::string deviceId;
            IF_HANDLE iface = FindCamera(p, steps, system, deviceId);
            if (iface == nullptr) {
                steps.Fail("no camera found");
            } else {
                DEV_HANDLE device = nullptr;
                PORT_HANDLE port = nullptr;
                if (steps.Check("IFOpenDevice " + deviceId,
                                p.IFOpenDevice(iface, deviceId.c_str(), DEVICE_ACCESS_CONTROL, &device)) &&
                    steps.Check("DevGetPort", p.DevGetPort(device, &port))) {
                    const std::string vendor = ReadText(p, steps, port, kVendorNameAddress, "vendor name");
                    const std::string model = ReadText(p, steps, port, kModelNameAddress, "model name");
                    const std::string serial = ReadText(p, steps, port, kSerialNumberAddress, "serial number");
                    std::printf("camera: vendor '%s', model '%s', serial '%s'\n", vendor.c_str(), model.c_str(),
                                serial.c_str());
                    Grab(p, steps, device, port, frames);
                }
                // device can be open even if DevGetPort failed, so it is closed whenever it is
                // set.
                if (device != nullptr) {
                    steps.Check("DevClose", p.DevClose(device));
                }
                steps.Check("IFClose", p.IFClose(iface));
            }
            steps.Check("TLClose", p.TLClose(system));
        }
        steps.Check("GCCloseLib", p.GCCloseLib());
    }
    // The library is closed only after its last call, since every resolved pointer points into it.
    dlclose(p.library);
    std::printf("%s\n", steps.Failed() ? "demo FAILED" : "demo finished");
    return steps.Failed() ? 1 : 0;
}
