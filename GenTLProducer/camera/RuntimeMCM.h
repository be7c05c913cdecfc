// The bridge between the camera's register model and the objects that act on
// the camera: it forwards feature values to the camera module and, for image
// geometry and pixel format, to the stream grabber; it answers questions about
// the board through its pipeline agent and carries out the device reset.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "camera/BoardDetection.h"
#include "camera/ICameraModule.h"
#include "camera/IDeviceReset.h"
#include "camera/IRuntimeCommon.h"
#include "camera/PipelineAgent.h"

class IStreamGrabber;

class RuntimeMCM : public IRuntimeCommon, public IDeviceReset {
public:
    // Picks the pipeline handler for the board that `files` describe.
    explicit RuntimeMCM(const BoardFiles& files = BoardFiles());
    ~RuntimeMCM() override;

    // IRuntimeCommon
    bool UsesCameraModule() override { return true; }
    RuntimeMCM* GetRuntimeMCM() override { return this; }
    IDeviceReset* GetDeviceReset() override { return this; }
    ICtrlRegisterHandler* GetCtrlRegisterHandler() override { return ctrlRegisterHandler_; }
    void SetCtrlRegisterHandler(ICtrlRegisterHandler* handler) override { ctrlRegisterHandler_ = handler; }

    // IDeviceReset: the camera module's DeviceReset.
    void DeviceReset() override;

    // Neither object is owned.
    void SetCameraModule(ICameraModule* camera) { m_pCameraModule = camera; }
    void SetStreamGrabber(IStreamGrabber* grabber) { m_pStreamGrabber = grabber; }
    // Throw std::runtime_error while the object is not set.
    ICameraModule* GetCameraModule();
    IStreamGrabber* GetStreamGrabber();
    // Whether the camera is gone or was reset, as its capture engine knows; false
    // without an engine.
    bool IsDeviceLost() const;

    IPipelineAgent* GetPipelineAgent() { return pipelineAgent_.get(); }
    // The module microcontroller's firmware version, asked for once.
    const char* GetCameraModuleString();
    // The capture node's path, asked for once.
    const char* GetDevicePath();

    // Feature forwarders.
    void SetPayloadSize(std::uint32_t bytes);
    void SetPixelFormat(std::uint32_t pfnc);
    void SetWidth(std::uint32_t width);
    void SetHeight(std::uint32_t height);
    void SetOffsetX(std::uint32_t offsetX);
    void SetOffsetY(std::uint32_t offsetY);
    void SetExposureAuto(std::uint32_t value);
    void SetExposureTime_us(std::uint32_t microseconds);
    std::uint32_t GetCurrentExposureTime_us();
    void SetGainAuto(std::uint32_t value);
    void SetGainFactor(double factor);
    double GetCurrentGainFactor();
    void SetTestPattern(std::uint32_t pattern);
    void SetAcquisitionFrameRate(double framesPerSecond);
    void SetAcquisitionFrameRateEnable(bool on);
    void SetSharpness(double value);
    void SetScalingEnable(bool on);
    // Values outside AntiFlicker are ignored.
    void SetAntiFlicker(std::uint32_t value);
    void SetBrightness(double value);
    void SetContrast(double value);
    void SetGamma(double value);
    // 1 selects sRGB, anything else Off.
    void SetColorSpace(std::uint32_t value);
    void SetBalanceWhiteAuto(std::uint32_t value);
    void SetBalanceRatioRed(double ratio);
    void SetBalanceRatioGreen(double ratio);
    void SetBalanceRatioBlue(double ratio);
    double GetCurrentBalanceRatioRed();
    double GetCurrentBalanceRatioGreen();
    double GetCurrentBalanceRatioBlue();
    // Register values: source 0 Software, 1 Line1, 2 PeriodicSignal1; mode 1 On.
    void ConfigureTrigger(std::uint32_t selector, std::uint32_t mode, std::uint32_t source, std::uint32_t activation,
                          double delay_us);
    void TriggerSoftware(std::uint32_t selector);
    void ConfigurePeriodicSignal(std::uint32_t index, std::uint32_t source, std::uint32_t activation, double delay_ns);

    // The records the forwarders above hand to the camera module.
    static ICameraModule::TriggerConfig MakeTriggerConfig(std::uint32_t selector, std::uint32_t mode,
                                                          std::uint32_t source, std::uint32_t activation,
                                                          double delay_us);
    static ICameraModule::PeriodicSignalConfig MakePeriodicSignalConfig(std::uint32_t index, std::uint32_t activation,
                                                                        double delay_ns);

private:
    ICtrlRegisterHandler* ctrlRegisterHandler_ = nullptr;
    ICameraModule* m_pCameraModule = nullptr;
    IStreamGrabber* m_pStreamGrabber = nullptr;
    std::unique_ptr<PipelineAgent> pipelineAgent_;
    std::optional<std::string> firmwareVersion_;
    std::optional<std::string> devicePath_;
};
