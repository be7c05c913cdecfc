// A V4lX::Device over one simulated Brixmo capture node, with the module's log
// cut down to WARNING and ERROR lines on standard error and the V4L trace off;
// every descriptor the device used is closed again at the end.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "mcm/LogStream.h"
#include "simcam/Simcam.h"
#include "v4lx/Device.h"
#include "v4lx/V4lTrace.h"

class V4lDeviceFixture : public ::testing::Test {
protected:
    static constexpr const char* kPath = "/dev/video4";

    void SetUp() override {
        simcam::RemoveAllNodes();
        savedLog_ = GetMcmLogSettings();
        savedTrace_ = V4lX::GetTraceSettings();
        McmLogSettings console;  // WARNING and ERROR lines on standard error only
        console.syslogLevel = 0;
        console.kernelLevel = 0;
        console.consoleLevel = kMcmWarning;
        SetMcmLogSettingsForTesting(console);
        V4lX::SetTraceSettingsForTesting({0, 0});
        node_ = simcam::AddCamera("Brixmo", kPath);
        info_.devicePath = kPath;
        device_ = V4lX::Device::Create();
    }
    void TearDown() override {
        V4lX::Device::Destroy(device_);
        SetMcmLogSettingsForTesting(savedLog_);
        V4lX::SetTraceSettingsForTesting(savedTrace_);
        simcam::RemoveAllNodes();
        EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
    }

    std::shared_ptr<simcam::Node> node_;
    V4lX::DeviceDiscoveryInfo info_;
    V4lX::Device* device_ = nullptr;

private:
    McmLogSettings savedLog_;
    V4lX::TraceSettings savedTrace_;
};
