/*
 * Builds the test's camera module and the fixture that opens a simulated capture node through the
 * capture library. SetUp adds the node and opens a real V4lX::Device; opening calls the
 * CreateCameraModule defined at the end here, which makes a PortCamera and stores it in
 * lastCamera, and SetUp picks it up from there. PortCamera shares one mutex and condition variable
 * between its fetches and the test's waits: the exposure fetch counts the start of each refresh
 * and can be parked by Hold, and the blue-ratio fetch counts its end. The Read and Write helpers
 * forward to the port a test builds with MakePort.
 */
#include "PortFixture.h"

#include <chrono>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "framework/EnumerationInfo.h"
#include "gentl/GenTL.h"

namespace porttest {

namespace {

PortCamera* lastCamera = nullptr;
// Bounds every wait, so a refresh that never comes fails the test instead of hanging it.
constexpr auto kWaitLimit = std::chrono::seconds(20);

// The device's info record as the camera device module keeps it: vendor and model.
class DeviceRecord : public IEnumerationInfo {
public:
    // Answers only vendor and model; any other command gets an unknown type, a size of 0 and
    // GC_ERR_NOT_IMPLEMENTED.
    GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override {
        if (command == DEVICE_INFO_VENDOR) {
            return WriteStringInfo(type, buffer, size, "Halvik", "DEVICE_INFO_VENDOR");
        }
        if (command == DEVICE_INFO_MODEL) {
            return WriteStringInfo(type, buffer, size, "Brixmo", "DEVICE_INFO_MODEL");
        }
        *type = INFO_DATATYPE_UNKNOWN;
        *size = 0;
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR GetPrivateInfo(uint32_t, INFO_DATATYPE*, void*, size_t*) const override { return GC_ERR_NOT_IMPLEMENTED; }
    const char* GetID() const override { return "Brixmo-test"; }
    boost::shared_ptr<IEnumerationInfo> Clone() const override { return boost::make_shared<DeviceRecord>(); }
};

}  // namespace

// With failAbrm set, the throw leaves the port's Open, which the failed-open tests rely on.
BusDevice PortCamera::GetAbrmDevice() {
    if (failAbrm) {
        throw std::runtime_error("no bootstrap device");
    }
    return mcm_->CreateAbrmDevice();
}

// The request is counted and announced before the wait, so WaitForRefreshes and Holding see a
// refresh parked here. The failure is thrown only after the count, so failing refreshes still
// count.
std::uint32_t PortCamera::GetCurrentExposureTime_us() {
    std::unique_lock<std::mutex> guard(mutex_);
    ++exposureRequests_;
    holding_ = hold_;
    changed_.notify_all();
    changed_.wait(guard, [this] { return !hold_; });
    holding_ = false;
    if (failExposure) {
        throw std::runtime_error("exposure unavailable");
    }
    return exposure;
}

// Blue is the last fetch of a refresh, so its count marks a finished one.
double PortCamera::GetCurrentBalanceRatioBlue() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++blueRequests_;
    changed_.notify_all();
    return blue;
}

bool PortCamera::WaitForRefreshes(int count, bool complete) {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, kWaitLimit,
                             [&] { return (complete ? blueRequests_ : exposureRequests_) >= count; });
}

void PortCamera::Hold(bool on) {
    std::lock_guard<std::mutex> guard(mutex_);
    hold_ = on;
    changed_.notify_all();
}

bool PortCamera::Holding() {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, kWaitLimit, [this] { return holding_; });
}

void PortCamera::SetAutoValues(std::uint32_t exposure_us, double gainFactor, double ratioRed, double ratioGreen,
                               double ratioBlue) {
    std::lock_guard<std::mutex> guard(mutex_);
    exposure = exposure_us;
    gain = gainFactor;
    red = ratioRed;
    green = ratioGreen;
    blue = ratioBlue;
}

void PortCamera::FailExposure(bool on) {
    std::lock_guard<std::mutex> guard(mutex_);
    failExposure = on;
}

std::vector<std::string> PortCamera::Calls(const std::string& name) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> found;
    for (const std::string& call : calls_) {
        // Matches the name plus "(" at the start, so "SetOffset" finds neither "SetOffsetX(8)" nor
        // "SetOffsetY(0)".
        if (call.compare(0, name.size() + 1, name + "(") == 0) {
            found.push_back(call);
        }
    }
    return found;
}

PortCamera* LastCamera() {
    return lastCamera;
}

// The node must exist before Open, and the camera can only be read after it, since Open is what
// creates the module.
void PortFixture::SetUp() {
    node = simcam::AddCamera("Brixmo", kNodePath);
    device = V4lX::Device::Create();
    V4lX::DeviceDiscoveryInfo info;
    info.modelName = "Brixmo";
    info.devicePath = kNodePath;
    ASSERT_EQ(device->Open(info), 0u);
    camera = LastCamera();
    ASSERT_NE(camera, nullptr);
}

void PortFixture::TearDown() {
    // The fixture's port is dropped before the device it was made with is closed and destroyed,
    // and the simulated nodes are removed last.
    port.reset();
    if (device != nullptr) {
        device->Close();
        V4lX::Device::Destroy(device);
    }
    simcam::RemoveAllNodes();
}

boost::shared_ptr<CameraDevicePort> PortFixture::MakePort(uint32_t accessStatus) {
    return boost::make_shared<CameraDevicePort>(device, boost::make_shared<DeviceRecord>(), accessStatus);
}

GC_ERROR PortFixture::Read(uint64_t address, void* buffer, size_t size) {
    return port->ReadPort(address, buffer, &size);
}

GC_ERROR PortFixture::Write(uint64_t address, const void* buffer, size_t size) {
    return port->WritePort(address, buffer, &size);
}

uint32_t PortFixture::Read32(uint64_t address) {
    uint32_t value = 0;
    // A failed read is reported with the address in hex, and 0 is returned unless the read filled
    // the value.
    EXPECT_EQ(Read(address, &value, sizeof value), GC_ERR_SUCCESS) << std::hex << address;
    return value;
}

GC_ERROR PortFixture::Write32(uint64_t address, uint32_t value) {
    return Write(address, &value, sizeof value);
}

}  // namespace porttest

// Every camera that V4lX::Device opens in these tests gets the test's module.
ICameraModule* V4lX::CreateCameraModule(std::shared_ptr<McmDevice> mcmDevice, const mcm::CsiConfiguration&) {
    // Each Open replaces the camera that LastCamera returns.
    porttest::lastCamera = new porttest::PortCamera(std::move(mcmDevice));
    return porttest::lastCamera;
}
