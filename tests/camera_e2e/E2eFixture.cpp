/*
 * Loads each producer deliverable once per process and builds the fixtures that drive it through
 * its GenTL entry points. CameraProducer resets the simulated capture nodes and the library around
 * each test and opens the system and interface, and StreamingCamera builds on it to open the
 * camera, its remote port, a stream with announced buffers and its new-buffer event. Tests call
 * OpenCamera before OpenStreamWithBuffers, CloseAll takes those handles down in reverse order, and
 * TearDown then closes the library and expects no simulated descriptor left open.
 */
#include "camera_e2e/E2eFixture.h"

#include <ios>
#include <stdexcept>

namespace e2e {

namespace {

// A failed load throws out of the static initialiser in Brixmo or Plomvex, so that initialiser is
// not complete and the next call tries the load again.
GenTLApi& Load(const char* path) {
    auto* api = new GenTLApi;  // lives as long as the process, like the library
    std::string error;
    if (!LoadGenTL(path, *api, error)) {
        throw std::runtime_error(std::string("cannot load ") + path + ": " + error);
    }
    return *api;
}

}  // namespace

GenTLApi& Brixmo() {
    static GenTLApi& api = Load(XOLM_BRIXMO_PRODUCER);
    return api;
}

GenTLApi& Plomvex() {
    static GenTLApi& api = Load(XOLM_PLOMVEX_PRODUCER);
    return api;
}

std::string StringOf(const std::function<GC_ERROR(INFO_DATATYPE*, void*, size_t*)>& query) {
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    char text[1024] = {};
    size_t size = sizeof text;
    // Both checks are non-fatal, so the caller still gets a string; the buffer starts zeroed, so
    // text the query writes without a terminator within the buffer still ends at the next zero
    // byte.
    EXPECT_EQ(query(&type, text, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    return text;
}

void CameraProducer::SetUp() {
    simcam::RemoveAllNodes();
    simcam::NodeConfig config;
    config.path = kCameraPath;
    config.identity.serialNumber = "SIM00001";
    config.identity.modelName = model;
    camera = simcam::AddNode(config);
    // The result is ignored so the call does no harm when the library is not open; GCInitLib then
    // starts from a closed library in every test.
    g.GCCloseLib();
    ASSERT_EQ(g.GCInitLib(), GC_ERR_SUCCESS);
}

void CameraProducer::TearDown() {
    g.GCCloseLib();
    simcam::RemoveAllNodes();
    EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
}

void CameraProducer::OpenInterface() {
    ASSERT_EQ(g.TLOpen(&system), GC_ERR_SUCCESS);
    // Each list is refreshed with a 100 ms timeout before the open that needs it: kInterfaceId is
    // opened from the system's list, and the device list then lets CameraId() be opened.
    ASSERT_EQ(g.TLUpdateInterfaceList(system, nullptr, 100), GC_ERR_SUCCESS);
    ASSERT_EQ(g.TLOpenInterface(system, kInterfaceId, &iface), GC_ERR_SUCCESS);
    ASSERT_EQ(g.IFUpdateDeviceList(iface, nullptr, 100), GC_ERR_SUCCESS);
}

std::string CameraProducer::CameraId() const {
    // For the default model this gives "Trelk:Brixmo (SIM00001)", the same text as kCameraId.
    return std::string("Trelk:") + model + " (SIM00001)";
}

void CameraProducer::AddSecondCamera() {
    simcam::NodeConfig second;
    second.path = kSecondCameraPath;
    second.identity.serialNumber = "SIM00002";
    simcam::AddNode(second);
}

void StreamingCamera::OpenCamera() {
    ASSERT_NO_FATAL_FAILURE(OpenInterface());
    ASSERT_EQ(g.IFOpenDevice(iface, CameraId().c_str(), DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);
    ASSERT_EQ(g.DevGetPort(device, &port), GC_ERR_SUCCESS);
}

void StreamingCamera::OpenStream(void* camera, void** stream, size_t* payload) {
    ASSERT_EQ(g.DevOpenDataStream(camera, "Stream0", stream), GC_ERR_SUCCESS);
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    // The size starts at sizeof(size_t), the width the payload size is read into.
    size_t size = sizeof *payload;
    ASSERT_EQ(g.DSGetInfo(*stream, STREAM_INFO_PAYLOAD_SIZE, &type, payload, &size), GC_ERR_SUCCESS);
}

// Each entry receives its handle through the reference; a failed announce or queue stops the loop
// and leaves later entries unchanged.
void StreamingCamera::AnnounceBuffers(void* stream, size_t size, std::vector<void*>& buffers, bool queue) {
    for (void*& buffer : buffers) {
        ASSERT_EQ(g.DSAllocAndAnnounceBuffer(stream, size, nullptr, &buffer), GC_ERR_SUCCESS);
        if (queue) {
            ASSERT_EQ(g.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        }
    }
}

// Buffers are payload + slack bytes, so a payload of 1000 with slack 16 gives 1016-byte buffers;
// the event is registered only after every buffer is announced.
void StreamingCamera::OpenStreamWithBuffers(size_t count, bool queue, size_t slack) {
    ASSERT_NO_FATAL_FAILURE(OpenStream(device, &stream, &payload));
    buffers.resize(count);
    ASSERT_NO_FATAL_FAILURE(AnnounceBuffers(stream, payload + slack, buffers, queue));
    ASSERT_EQ(g.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &newBuffer), GC_ERR_SUCCESS);
}

void* StreamingCamera::Next(uint64_t timeoutMs) {
    EVENT_NEW_BUFFER_DATA data{};
    size_t size = sizeof data;
    // Any failure, a timeout included, maps to null, so a caller cannot tell a timeout from
    // another error.
    return g.EventGetData(newBuffer, &data, &size, timeoutMs) == GC_ERR_SUCCESS ? data.BufferHandle : nullptr;
}

void StreamingCamera::WriteFeature(uint64_t address, uint32_t value) {
    size_t size = sizeof value;
    ASSERT_EQ(g.GCWritePort(port, address, &value, &size), GC_ERR_SUCCESS) << std::hex << address;
}

uint32_t StreamingCamera::ReadFeature(uint64_t address) {
    return ReadRegister(port, address);
}

uint32_t StreamingCamera::ReadRegister(void* module, uint64_t address) {
    uint32_t value = 0xFFFFFFFF;  // no value a read left alone passes for one read
    size_t size = sizeof value;
    EXPECT_EQ(g.GCReadPort(module, address, &value, &size), GC_ERR_SUCCESS) << std::hex << address;
    // The size check catches a read that succeeds but returns fewer than four bytes.
    EXPECT_EQ(size, sizeof value) << std::hex << address;
    return value;
}

void StreamingCamera::StartCameraAcquisition() {
    WriteFeature(kAcquisitionStartAddress, 1);
}

void StreamingCamera::StopCameraAcquisition() {
    WriteFeature(kAcquisitionStopAddress, 1);
}

// Device, interface and system come from the fixture; every check is non-fatal, so each later step
// still runs after one fails.
void StreamingCamera::CloseAll(void* stream, const std::vector<void*>& buffers) {
    EXPECT_EQ(g.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(g.GCUnregisterEvent(stream, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    for (void* buffer : buffers) {
        EXPECT_EQ(g.DSRevokeBuffer(stream, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(g.DSClose(stream), GC_ERR_SUCCESS);
    EXPECT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
    EXPECT_EQ(g.IFClose(iface), GC_ERR_SUCCESS);
    EXPECT_EQ(g.TLClose(system), GC_ERR_SUCCESS);
}

}  // namespace e2e
