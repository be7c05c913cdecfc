// With scaling on, the whole window of the model's sensor is scaled onto the
// output size; the window's end differs per model.
#include <cstring>

#include "FeatureFixture.h"
#include "cameramodule/Ap1302Firmware.h"
#include "models/Model.h"
#include "simcam/Ap1302Model.h"

namespace features {
namespace {

using ::testing::ElementsAre;

struct ModelWindow {
    const char* model;
    std::uint32_t physicalWidth, physicalHeight;
    std::uint32_t rawRight, rawBottom;  // PREVIEW_ROI_X1, _Y1 in 2^-14 units
};

const ModelWindow kWindows[] = {
    {"Brixmo", 2600, 1952, 16334, 16317},   // 2592/2600, 1944/1952
    {"Plomvex", 4208, 3120, 16384, 16384},  // 1.0, 1.0
};

using ScalingWindowTest = FeatureTest;

TEST_F(ScalingWindowTest, ScalingCoversTheModelsSensorWindow) {
    const ModelWindow* window = nullptr;
    for (const ModelWindow& w : kWindows)
        if (std::strcmp(w.model, model::kModelName) == 0)
            window = &w;
    ASSERT_NE(window, nullptr) << model::kModelName;

    // The fixture starts from the physical size the ISP start-up sets.
    SetPhysicalSize(window->physicalWidth, window->physicalHeight);
    Isp().Set(kPreviewWidth, 640);
    Module().SetOffsetX(8);
    Clear();
    Module().SetScalingEnable(true);
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kAtomic, 1), W(kRoiX0, 0), W(kRoiX1, window->rawRight), W(kRoiY0, 0),
                                            W(kRoiY1, window->rawBottom), W(kAtomic, 7)));
    // Switching it on again writes the window again.
    Clear();
    Module().SetScalingEnable(true);
    EXPECT_EQ(Isp().Writes().size(), 6u);
}

}  // namespace
}  // namespace features

namespace features {
namespace {

// The operations on the simulated AP1302 after a real start-up: the physical size
// comes from the ISP start-up and the handshakes from the simulated ISP.
TEST(SimulatedIspTest, FeaturesAfterStartUp) {
    const ModelWindow* window = nullptr;
    for (const ModelWindow& w : kWindows)
        if (std::strcmp(w.model, model::kModelName) == 0)
            window = &w;
    ASSERT_NE(window, nullptr);

    const McmLogSettings saved = GetMcmLogSettings();
    McmLogSettings quiet;
    quiet.syslogLevel = quiet.consoleLevel = quiet.kernelLevel = 0;
    SetMcmLogSettingsForTesting(quiet);

    simcam::IdentityTexts identity;
    identity.modelName = model::kModelName;
    simcam::Microcontroller mcu(identity);
    auto isp = std::make_unique<simcam::Ap1302Model>(model::kModelName);
    simcam::Ap1302Model& ap1302 = *isp;
    ap1302.StartFirmware(static_cast<std::uint16_t>(ModelFirmware().GetChecksum()));
    mcu.SetIsp(std::move(isp));
    mcm::CsiConfiguration csi;
    csi.LaneDataRate = 800000000;
    csi.LaneCount = 2;
    {
        CameraModuleAP1302 module(std::make_shared<McmDevice>(MakeMicrocontrollerBridge(mcu)), csi);
        module.Initialize();

        module.SetScalingEnable(true);
        EXPECT_EQ(ap1302.Peek16(kRoiX1), window->rawRight);
        EXPECT_EQ(ap1302.Peek16(kRoiY1), window->rawBottom);
        module.SetWidth(window->physicalWidth / 2);
        module.SetScalingEnable(false);
        EXPECT_EQ(ap1302.Peek16(kRoiX0), 0u);
        EXPECT_EQ(ap1302.Peek16(kRoiX1), 8192u);  // half the array

        // Line trigger: armed and released at the start, disarmed and stalled at the stop.
        ap1302.sensorRegisters[0x301A] = 0x0004;
        module.ConfigureTrigger({3, true, 0, 0, static_cast<std::uint32_t>(TriggerActivation::LevelLow), 0.0});
        EXPECT_TRUE(module.AcquisitionStart());
        EXPECT_EQ(ap1302.Peek16(kSysStart) & 0x200, 0u);
        EXPECT_EQ(ap1302.Peek16(kTriggerCtrl) & 0x4FF, 0x483u);  // falling polarity, GPIO 8, line mode
        EXPECT_EQ(ap1302.sensorRegisters[0x301A], 0u);
        module.AcquisitionStop();
        EXPECT_EQ(ap1302.Peek16(kSysStart) & 0x200, 0x200u);
        EXPECT_EQ(ap1302.Peek16(kTriggerCtrl) & 0x0F, 0x4u);  // mode off, sync mode 1
        EXPECT_EQ(ap1302.Peek16(kStallingTh), 300u);
        EXPECT_EQ(ap1302.sensorRegisters[0x301A], 4u);

        module.SetTestPattern(5);
        EXPECT_EQ(ap1302.Peek16(kSensorSelect) >> 8 & 0xF, 10u);
    }
    // Closing the camera ended the pattern: the AWB runs again.
    EXPECT_EQ(ap1302.Peek16(kAwbCtrl) & 0xF, 15u);
    SetMcmLogSettingsForTesting(saved);
}

}  // namespace
}  // namespace features
