// The camera module's frame: construction, bootstrap device, firmware version,
// device reset with the module-event callback, and the enumeration printers.
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SimulatedCamera.h"
#include "cameramodule/CameraModuleAP1302.h"
#include "mcm/AbrmDevice.h"

namespace {

// The StrictMock wrappers below turn any unexpected OnModuleEvent call into a failure.
class MockModuleEvent : public ICameraModule::IModuleEvent {
public:
    MOCK_METHOD(void, OnModuleEvent, (), (override));
};

using FrameTest = SimulatedCameraTest;

TEST_F(FrameTest, DeviceResetResetsTheModuleAndCallsTheRegisteredCallback) {
    CameraModuleAP1302 module(mcm, csi);
    ::testing::StrictMock<MockModuleEvent> first;
    ::testing::StrictMock<MockModuleEvent> second;

    // Without a registered callback the reset still reaches the microcontroller.
    module.DeviceReset();  // no callback yet
    EXPECT_EQ(node->mcm.ResetCount(), 1);

    module.RegisterCallback(&first);
    module.RegisterCallback(&second);  // replaces the first
    // Only second is expected; a call to first would fail its StrictMock.
    EXPECT_CALL(second, OnModuleEvent()).Times(1);
    module.DeviceReset();
    EXPECT_EQ(node->mcm.ResetCount(), 2);
    // The ISP was reset on both calls as well.
    EXPECT_EQ(Isp().ResetCount(), 2);

    // After unregistering, second's single expected call is used up, so a further call would fail.
    module.UnregisterCallback();
    module.DeviceReset();
    EXPECT_EQ(node->mcm.ResetCount(), 3);
}

TEST_F(FrameTest, FailedResetCallsNoCallback) {
    CameraModuleAP1302 module(mcm, csi);
    ::testing::StrictMock<MockModuleEvent> callback;
    module.RegisterCallback(&callback);
    simcam::Faults faults;
    // Every write transfer fails with EIO while reads still succeed.
    faults.transferFault = [](const simcam::TransferLogEntry& t) {
        return t.kind == simcam::TransferLogEntry::kWrite ? EIO : 0;
    };
    node->SetFaults(faults);
    EXPECT_ANY_THROW(module.DeviceReset());
    // The count stays 0 and the strict callback is never called: the callback follows only a reset
    // that went through.
    EXPECT_EQ(node->mcm.ResetCount(), 0);
}

TEST_F(FrameTest, EachBootstrapDeviceIsANewHandleOnTheSameRegisters) {
    CameraModuleAP1302 module(mcm, csi);
    // Two calls give two BusDevice handles; writing through one and reading through the other
    // shows both reach the same registers.
    BusDevice first = module.GetAbrmDevice();
    BusDevice second = module.GetAbrmDevice();
    first.Write32(AbrmDevice::kUserDefinedName, 0x6C656674);  // "left"
    std::uint32_t value = 0;
    second.Read32(AbrmDevice::kUserDefinedName, &value);
    EXPECT_EQ(value, 0x6C656674u);
    EXPECT_EQ(module.GetMcmFirmwareVersion(), mcm->GetFirmwareVersion());
    EXPECT_EQ(module.ReservedGet(), 0);
}

TEST_F(FrameTest, ConstructionNeedsAMicrocontroller) {
    try {
        // A null microcontroller is refused in the constructor with this runtime_error.
        CameraModuleAP1302 module(nullptr, csi);
        FAIL() << "constructed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "McmDevice no longer exists.");
    }
}

TEST_F(FrameTest, DebugLinesFollowTheCameraModuleCategory) {
    CameraModuleAP1302 module(mcm, csi);
    EXPECT_NE(CaptureLog([&] { module.RegisterCallback(nullptr); }).find("DEBUG: RegisterCallback\n"),
              std::string::npos);
    // The console is at level 7 but every flag except the camera-module category is set, so an
    // empty stderr shows that bit alone silences UnregisterCallback's debug line.
    McmLogSettings noCategory;
    noCategory.consoleLevel = 7;
    noCategory.syslogLevel = 0;
    noCategory.kernelLevel = 0;
    noCategory.flags = ~kMcmCatCameraModule;
    SetMcmLogSettingsForTesting(noCategory);
    ::testing::internal::CaptureStderr();
    module.UnregisterCallback();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

template <typename E>
std::string Print(E value) {
    // Formats through the enum's operator<<.
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(CameraEnumPrinters, NamesAndNothingOutsideTheList) {
    EXPECT_EQ(Print(AntiFlicker::Manual_60Hz), "Manual_60Hz");
    // Values outside each enum's list print as an empty string, while TriggerSelector 5 still maps
    // to FrameActive.
    EXPECT_EQ(Print(static_cast<AntiFlicker>(-1)), "");
    EXPECT_EQ(Print(ColorSpace::sRGB), "sRGB");
    EXPECT_EQ(Print(static_cast<ColorSpace>(2)), "");
    EXPECT_EQ(Print(static_cast<TriggerSelector>(5)), "FrameActive");
    EXPECT_EQ(Print(TriggerSelector::ExposureActive), "ExposureActive");
    EXPECT_EQ(Print(static_cast<TriggerSelector>(9)), "");
    EXPECT_EQ(Print(TriggerSource::PeriodicSignal), "PeriodicSignal");
    EXPECT_EQ(Print(TriggerActivation::LevelLow), "LevelLow");
    EXPECT_EQ(Print(static_cast<TriggerActivation>(5)), "");
    EXPECT_EQ(Print(PeriodicSignalSource::DigitalIoLine), "DigitalIoLine");
    EXPECT_EQ(Print(static_cast<PeriodicSignalSource>(1)), "");
}

}  // namespace
