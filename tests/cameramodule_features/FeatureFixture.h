// A camera module over an in-memory AP1302: the simulated module microcontroller
// with a register-file ISP that answers the handshakes the camera module waits
// for (ATOMIC, the stall toggle, the sensor DMA) at once and records every
// register access at ISP addresses.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cameramodule/CameraModuleAP1302.h"
#include "mcm/CsiConfiguration.h"
#include "mcm/IMcmBridge.h"
#include "mcm/LogStream.h"
#include "mcm/McmDevice.h"
#include "simcam/IspModel.h"
#include "simcam/Microcontroller.h"

namespace features {

// One register access at an ISP address: 'r' or 'w', 2 or 4 bytes.
struct Access {
    char op;
    std::uint16_t address;
    std::uint32_t value;
    bool operator==(const Access& o) const { return op == o.op && address == o.address && value == o.value; }
};
std::ostream& operator<<(std::ostream& os, const Access& a);

inline Access W(std::uint16_t address, std::uint32_t value) {
    return {'w', address, value};
}
inline Access R(std::uint16_t address, std::uint32_t value) {
    return {'r', address, value};
}

// ISP register addresses the tests look at.
enum : std::uint16_t {
    kAtomic = 0x1184,
    kTriggerCtrl = 0x1186,
    kTriggerDelay = 0x1188,
    kPreviewWidth = 0x2000,
    kPreviewHeight = 0x2002,
    kRoiX0 = 0x2004,
    kRoiY0 = 0x2006,
    kRoiX1 = 0x2008,
    kRoiY1 = 0x200A,
    kOutFmt = 0x2012,
    kSensorMode = 0x2014,
    kMaxFps = 0x2020,
    kAeCtrl = 0x5002,
    kAeManualGain = 0x5006,
    kExposureTime = 0x500C,
    kAeExpTime = 0x0194,
    kAeGain = 0x0192,
    kAwbA = 0x01D0,
    kAwbB = 0x01D2,
    kAwbCtrl = 0x5100,
    kAwbQx = 0x5102,
    kAwbQy = 0x5104,
    kOverride0 = 0x510C,
    kOverride1 = 0x510E,
    kOverride2 = 0x5110,
    kAwbCalibNcc = 0x515C,
    kAtmCtrl = 0x52CA,
    kFlickCtrl = 0x5440,
    kSysStart = 0x601A,
    kSensorSelect = 0x600C,
    kTpR = 0x6042,
    kTpGr = 0x6044,
    kTpB = 0x6046,
    kTpGb = 0x6048,
    kSensorSip = 0x604A,
    kDmaSrc = 0x60A0,
    kDmaDst = 0x60A4,
    kDmaCount = 0x60A8,
    kDmaCtrl = 0x60AC,
    kStallingTh = 0x6110,
    kTriggerCtrl2 = 0x6114,
    kBrightness = 0x7000,
    kContrast = 0x7002,
    kGamma = 0x700A,
    kSharpen = 0x7010,
    kAdvancedWindow = 0xE000,
    kAdvancedBase = 0xF038,
};

// The ISP: big-endian registers, 16-bit except the 32-bit ones it is told of.
class FakeAp1302 : public simcam::IspModel {
public:
    FakeAp1302();
    void Read(std::uint16_t address, std::uint8_t* data, std::size_t length) override;
    void Write(std::uint16_t address, const std::uint8_t* data, std::size_t length) override;

    std::uint32_t Get(std::uint16_t address, int bytes = 2) const;
    void Set(std::uint16_t address, std::uint32_t value, int bytes = 2);

    std::vector<Access> accesses;
    std::vector<Access> Writes() const;
    // Writes to one register, in order.
    std::vector<std::uint32_t> WritesTo(std::uint16_t address) const;
    // Register accesses of any kind to the address.
    std::size_t AccessCount(std::uint16_t address) const;

    // Reads of these addresses fail as a broken bus would.
    std::set<std::uint16_t> failingReads;

    std::map<std::uint16_t, std::uint16_t> sensor;  // image-sensor registers behind the DMA engine
    std::vector<std::pair<std::uint16_t, std::uint16_t>> sensorWrites;

private:
    void Dma(std::uint16_t command);
    std::vector<std::uint8_t> bytes_;
};

class FeatureTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CameraModuleAP1302& Module() { return *module_; }
    FakeAp1302& Isp() { return *isp_; }
    // Forgets the accesses so far.
    void Clear() {
        isp_->accesses.clear();
        isp_->sensorWrites.clear();
    }

    // The log lines (text after the console's time stamp and category) that
    // `action` writes at any level.
    // `flags`: the MCM_TRACE_FLAGS in force meanwhile.
    template <typename F>
    std::vector<std::string> LogOf(F&& action, int flags = kMcmCatCameraModule) {
        McmLogSettings loud = GetMcmLogSettings();
        loud.consoleLevel = 7;
        loud.flags = flags;
        SetMcmLogSettingsForTesting(loud);
        ::testing::internal::CaptureStderr();
        action();
        const std::string captured = ::testing::internal::GetCapturedStderr();
        loud.consoleLevel = 2;
        loud.flags = kMcmCatCameraModule;
        SetMcmLogSettingsForTesting(loud);
        return Lines(captured);
    }
    static std::vector<std::string> Lines(const std::string& captured);

    // Private state of the camera module.
    void SetPhysicalSize(std::uint32_t width, std::uint32_t height);
    void SetAcquisitionActive(bool active);
    bool TestPatternActive();
    double Gamma();
    double GainFactor();
    double FrameRate();
    double StoredRatio(int colour);  // 0 red, 1 green, 2 blue
    bool TriggerEnabled();
    std::uint32_t TriggerSource();
    TriggerActivation StoredTriggerActivation();
    double PeriodicSignalDelay();
    TriggerActivation PeriodicSignalActivation();

    std::unique_ptr<simcam::Microcontroller> mcu_;
    FakeAp1302* isp_ = nullptr;
    std::unique_ptr<CameraModuleAP1302> module_;

private:
    McmLogSettings savedLog_;
};

// A control channel straight into the simulated microcontroller.
std::shared_ptr<IMcmBridge> MakeMicrocontrollerBridge(simcam::Microcontroller& mcu);

// Raw value of an s.F fixed-point register as the accessor writes it (16 bits).
std::uint32_t Raw16(double value, int fractionBits);

}  // namespace features
