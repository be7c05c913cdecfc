// A simulated camera with its AP1302, reached the way the product reaches it:
// the driver bridge, the McmDevice and the ISP's bus device.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ap1302regs/IspSensor.h"
#include "mcm/CsiConfiguration.h"
#include "mcm/LogStream.h"
#include "mcm/McmDevice.h"
#include "simcam/Ap1302Model.h"
#include "simcam/Simcam.h"
#include "v4lx/HalvikCameraDriverBridge.h"

class SimulatedCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("ISP_LANE_DATARATE");
        unsetenv("ISP_LANE_FREQUENCY");
        savedLog_ = GetMcmLogSettings();
        SetMcmLogSettingsForTesting(Quiet());
        simcam::RemoveAllNodes();
        node = simcam::AddCamera(CameraModel(), "/dev/video0");
        mcm = std::make_shared<McmDevice>(std::make_shared<HalvikCameraDriverBridge>("/dev/video0"));
        csi.LaneDataRate = 800000000;  // twice the node's 400 MHz link frequency
        csi.LaneCount = 2;
        csi.LaneAssignment[0] = 1;
        csi.LaneAssignment[1] = 2;
        csi.LaneAssignment[2] = 3;
        csi.LaneAssignment[3] = 4;
    }

    void TearDown() override {
        mcm.reset();
        simcam::RemoveAllNodes();
        SetMcmLogSettingsForTesting(savedLog_);
        unsetenv("ISP_LANE_DATARATE");
        unsetenv("ISP_LANE_FREQUENCY");
    }

    virtual std::string CameraModel() const { return "Brixmo"; }

    simcam::Ap1302Model& Isp() { return dynamic_cast<simcam::Ap1302Model&>(node->mcm.Isp()); }

    IspSensor MakeIspSensor() { return IspSensor(mcm->CreateI2cDevice(0x3C)); }

    // Every log line of the module log goes to standard error (with its time
    // stamp) while `body` runs; the captured text is returned.
    template <typename Body>
    std::string CaptureLog(Body body) {
        McmLogSettings verbose;
        verbose.syslogLevel = 0;
        verbose.consoleLevel = 7;
        verbose.kernelLevel = 0;
        SetMcmLogSettingsForTesting(verbose);
        ::testing::internal::CaptureStderr();
        try {
            body();
        } catch (...) {
            ::testing::internal::GetCapturedStderr();
            SetMcmLogSettingsForTesting(Quiet());
            throw;
        }
        SetMcmLogSettingsForTesting(Quiet());
        return ::testing::internal::GetCapturedStderr();
    }

    // Values written to a 16-bit ISP register, in order.
    std::vector<unsigned> Writes16(std::uint16_t address) {
        std::vector<unsigned> values;
        for (const simcam::IspWriteRecord& w : Isp().Writes()) {
            if (w.address == address && w.data.size() == 2) {
                values.push_back(static_cast<unsigned>(w.data[0] << 8 | w.data[1]));
            }
        }
        return values;
    }

    std::shared_ptr<simcam::Node> node;
    std::shared_ptr<McmDevice> mcm;
    mcm::CsiConfiguration csi;

private:
    static McmLogSettings Quiet() {
        McmLogSettings quiet;
        quiet.syslogLevel = 0;
        quiet.consoleLevel = 0;
        quiet.kernelLevel = 0;
        return quiet;
    }

    McmLogSettings savedLog_;
};
