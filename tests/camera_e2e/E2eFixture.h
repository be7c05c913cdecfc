// The camera producer as a consumer drives it: a deliverable loaded with dlopen
// into a process whose simulated capture nodes stand in for the board's cameras.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exported/GenTLApi.h"
#include "simcam/Simcam.h"

namespace e2e {

// Command registers of the camera description.
constexpr uint64_t kAcquisitionStartAddress = 0x10001934;
constexpr uint64_t kAcquisitionStopAddress = 0x10001938;

constexpr GC_ERROR kOwnRecord = -10001;
constexpr const char* kInterfaceId = "Halvik XOLM GenTL Interface Module";
constexpr const char* kCameraPath = "/dev/video0";
constexpr const char* kCameraId = "Trelk:Brixmo (SIM00001)";
constexpr const char* kSecondCameraPath = "/dev/video1";
constexpr const char* kSecondCameraId = "Trelk:Brixmo (SIM00002)";

// The Brixmo deliverable, loaded once per process.
GenTLApi& Brixmo();
// The Plomvex deliverable, loaded once per process.
GenTLApi& Plomvex();

// Text of a string info answer.
std::string StringOf(const std::function<GC_ERROR(INFO_DATATYPE*, void*, size_t*)>& query);

class CameraProducer : public ::testing::Test {
protected:
    CameraProducer() = default;
    // A camera of `model` ("Brixmo", "Plomvex") at kCameraPath, opened through `api`.
    CameraProducer(GenTLApi& api, const char* model) : model(model), g(api) {}

    void SetUp() override;
    void TearDown() override;

    // TLOpen down to the interface, with its device list updated.
    void OpenInterface();
    // A second camera of the model, serial number SIM00002 at kSecondCameraPath.
    static void AddSecondCamera();
    // The device ID of the camera at kCameraPath.
    std::string CameraId() const;
    // The camera's node with serial number SIM00001 at kCameraPath.
    std::shared_ptr<simcam::Node> camera;
    const char* model = "Brixmo";
    GenTLApi& g = Brixmo();
    void* system = nullptr;
    void* iface = nullptr;
};

// A bound for a loaded, sanitised run; a healthy frame comes within milliseconds.
constexpr uint64_t kWaitMs = 30000;

// A camera opened for streaming.
class StreamingCamera : public CameraProducer {
protected:
    using CameraProducer::CameraProducer;
    // Opens the interface and the camera CameraId() with its remote port.
    void OpenCamera();
    // Opens Stream0 of the open camera `device` and reads its payload size.
    void OpenStream(void* device, void** stream, size_t* payload);
    // Fills `buffers` with buffers of `size` bytes the producer allocates and
    // announces to `stream`, queued when `queue` is set.
    void AnnounceBuffers(void* stream, size_t size, std::vector<void*>& buffers, bool queue = true);
    // Opens `stream` on the open camera with `count` buffers of the payload size
    // plus `slack` bytes, queued when `queue` is set, and registers `newBuffer`.
    void OpenStreamWithBuffers(size_t count, bool queue = true, size_t slack = 0);
    // The next buffer `newBuffer` delivers, or null when none comes within
    // `timeoutMs` or the wait fails.
    void* Next(uint64_t timeoutMs = kWaitMs);
    // A 32-bit feature register of the open camera, through its remote port.
    void WriteFeature(uint64_t address, uint32_t value);
    uint32_t ReadFeature(uint64_t address);
    // A 32-bit register of a module's port (the remote port, the data stream, ...).
    uint32_t ReadRegister(void* module, uint64_t address);
    // The AcquisitionStart and AcquisitionStop commands: the camera sends images
    // only between them, as a GenICam consumer runs it after DSStartAcquisition.
    void StartCameraAcquisition();
    void StopCameraAcquisition();
    // Takes a stopped stream down: flush, new-buffer event, buffers, the stream,
    // then the camera, the interface and the system; every call succeeds.
    void CloseAll(void* stream, const std::vector<void*>& buffers);
    template <class T>
    T BufferInfo(void* stream, void* buffer, BUFFER_INFO_CMD command) {
        T value{};
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size_t size = sizeof value;
        EXPECT_EQ(g.DSGetBufferInfo(stream, buffer, command, &type, &value, &size), GC_ERR_SUCCESS) << command;
        return value;
    }

    void* device = nullptr;
    void* port = nullptr;
    // The stream OpenStreamWithBuffers opens, its payload size, buffers and new-buffer event.
    void* stream = nullptr;
    size_t payload = 0;
    std::vector<void*> buffers;
    void* newBuffer = nullptr;
};

}  // namespace e2e
