// The remote-device port on a simulated capture node: the capture library's real
// V4lX::Device opens the node, with a camera module of the test's own that
// records what the register model passes on and reports the auto values the test
// sets. The module's bootstrap registers are the simulated microcontroller's.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "camera/CameraDevicePort.h"
#include "camera/ICameraModule.h"
#include "mcm/McmDevice.h"
#include "simcam/Simcam.h"
#include "v4lx/Device.h"

namespace porttest {

// The camera module that V4lX::Device creates in these tests.
class PortCamera : public ICameraModule {
public:
    explicit PortCamera(std::shared_ptr<McmDevice> mcm) : mcm_(std::move(mcm)) {}

    void Initialize() override {}
    BusDevice GetAbrmDevice() override;
    std::string GetMcmFirmwareVersion() override { return "MCM test"; }
    void SetWidth(std::uint32_t v) override { Log("SetWidth", v); }
    void SetHeight(std::uint32_t v) override { Log("SetHeight", v); }
    void SetOffsetX(std::uint32_t v) override { Log("SetOffsetX", v); }
    void SetOffsetY(std::uint32_t v) override { Log("SetOffsetY", v); }
    void SetPixelFormat(std::uint32_t v) override { Log("SetPixelFormat", v); }
    void SetExposureAuto(bool v) override { Log("SetExposureAuto", v); }
    void SetExposureTime_us(std::uint32_t v) override { Log("SetExposureTime_us", v); }
    void SetGainAuto(bool v) override { Log("SetGainAuto", v); }
    void SetGainFactor(double v) override { Log("SetGainFactor", v); }
    void SetTestPattern(std::uint32_t v) override { Log("SetTestPattern", v); }
    void SetAcquisitionFrameRate(double v) override { Log("SetAcquisitionFrameRate", v); }
    void SetAcquisitionFrameRateEnable(bool v) override { Log("SetAcquisitionFrameRateEnable", v); }
    bool AcquisitionStart() override {
        Log("AcquisitionStart", 0);
        return true;
    }
    void AcquisitionStop() override { Log("AcquisitionStop", 0); }
    void DeviceReset() override { Log("DeviceReset", 0); }
    void RegisterCallback(IModuleEvent*) override {}
    void UnregisterCallback() override {}

    // The auto values, reported in the order the refresh asks for them. The
    // exposure call throws while `failExposure` is set and waits while `hold` is.
    std::uint32_t GetCurrentExposureTime_us() override;
    double GetCurrentGainFactor() override { return Current(gain); }
    double GetCurrentBalanceRatioRed() override { return Current(red); }
    double GetCurrentBalanceRatioGreen() override { return Current(green); }
    double GetCurrentBalanceRatioBlue() override;

    // Waits until `count` refreshes have asked for the exposure time (or for the
    // blue ratio, when `complete`); false after the time limit.
    bool WaitForRefreshes(int count, bool complete);
    void Hold(bool on);
    bool Holding();
    // Calls made with the given name, as "Name(value)".
    std::vector<std::string> Calls(const std::string& name);

    void SetAutoValues(std::uint32_t exposure_us, double gainFactor, double ratioRed, double ratioGreen,
                       double ratioBlue);
    void FailExposure(bool on);

    bool failAbrm = false;

private:
    template <class T>
    void Log(const char* name, T value) {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back(std::string(name) + "(" + std::to_string(value) + ")");
    }
    double Current(double value) {
        std::lock_guard<std::mutex> guard(mutex_);
        return value;
    }

    std::shared_ptr<McmDevice> mcm_;
    std::mutex mutex_;
    std::uint32_t exposure = 0;
    double gain = 0.0;
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    bool failExposure = false;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    int exposureRequests_ = 0;
    int blueRequests_ = 0;
    bool hold_ = false;
    bool holding_ = false;
};

// The camera module the last V4lX::Device::Open created.
PortCamera* LastCamera();

class PortFixture : public ::testing::Test {
protected:
    static constexpr const char* kNodePath = "/dev/video6";

    void SetUp() override;
    void TearDown() override;

    // A port over the opened device with the given access status (not opened).
    boost::shared_ptr<CameraDevicePort> MakePort(uint32_t accessStatus = DEVICE_ACCESS_STATUS_OPEN_READWRITE);

    GC_ERROR Read(uint64_t address, void* buffer, size_t size);
    GC_ERROR Write(uint64_t address, const void* buffer, size_t size);
    uint32_t Read32(uint64_t address);
    GC_ERROR Write32(uint64_t address, uint32_t value);

    std::shared_ptr<simcam::Node> node;
    V4lX::Device* device = nullptr;
    PortCamera* camera = nullptr;
    boost::shared_ptr<CameraDevicePort> port;
};

}  // namespace porttest
