// The camera module on the AP1302 image signal processor: turns the feature
// operations of the camera register model into register traffic on the ISP,
// which sits behind the module microcontroller as the I2C device at 0x3C.
//
// One object per open camera; the capture library creates it, calls Initialize
// and RegisterCallback at once, and UnregisterCallback before deleting it. All
// calls are serialised by the caller (the remote-device port's mutex), so the
// object has no lock and starts no thread. Its waits on the ISP sleep in the
// calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ap1302regs/IspSensor.h"
#include "camera/ICameraModule.h"
#include "cameramodule/CameraEnumPrinters.h"
#include "mcm/CsiConfiguration.h"
#include "mcm/McmDevice.h"

// The ISP registers a test pattern overwrites, saved before the first pattern.
struct TestPatternSavedRegs {
    bool valid = false;                   // a test pattern is active and the members hold the saved values
    std::uint32_t sensorSelect = 0;       // Sensor_select SENSOR field (0x600C bits 1-0)
    std::uint32_t previewSensorMode = 0;  // PREVIEW_SENSOR_MODE (0x2014)
    std::uint32_t awbCtrl = 0;            // AWB_CTRL (0x5100)
    std::uint32_t awbCalibNcc = 0;        // AWB_CALIB_NCC (0x515C)
    double awbManualQx = 0.0;             // AWB_MANUAL_QX (0x5102)
    double awbManualQy = 0.0;             // AWB_MANUAL_QY (0x5104)
    std::uint32_t atmCtrl = 0;            // ATM_CTRL (0x52CA)
};

class CameraModuleAP1302 : public ICameraModule {
public:
    // Takes the ISP's bus device from the McmDevice; touches no ISP register.
    // Throws what McmDevice::CreateI2cDevice throws.
    CameraModuleAP1302(std::shared_ptr<McmDevice> mcmDevice, const mcm::CsiConfiguration& csiConfiguration);
    // Puts back the registers an active test pattern changed; lets nothing escape.
    ~CameraModuleAP1302() override;

    CameraModuleAP1302(const CameraModuleAP1302&) = delete;
    CameraModuleAP1302& operator=(const CameraModuleAP1302&) = delete;

    // Uploads the ISP firmware unless it already runs (resetting the module once
    // when an earlier upload left the ISP part-way through its boot), sets the
    // ISP up for the model and the CSI-2 link and leaves its output stalled.
    void Initialize() override;
    BusDevice GetAbrmDevice() override;
    std::string GetMcmFirmwareVersion() override;

    // Geometry, pixel format and test pattern.
    void SetWidth(std::uint32_t width) override;
    void SetHeight(std::uint32_t height) override;
    void SetOffsetX(std::uint32_t offset) override;
    void SetOffsetY(std::uint32_t offset) override;
    void SetPixelFormat(std::uint32_t pfnc) override;
    void SetTestPattern(std::uint32_t pattern) override;
    void SetScalingEnable(bool on) override;

    // Exposure, gain and white balance.
    void SetExposureAuto(bool on) override;
    void SetExposureTime_us(std::uint32_t microseconds) override;
    std::uint32_t GetCurrentExposureTime_us() override;
    void SetGainAuto(bool on) override;
    void SetGainFactor(double factor) override;
    double GetCurrentGainFactor() override;
    void SetBalanceWhiteAuto(bool on) override;
    void SetBalanceRatioRed(double ratio) override;
    void SetBalanceRatioGreen(double ratio) override;
    void SetBalanceRatioBlue(double ratio) override;
    double GetCurrentBalanceRatioRed() override;
    double GetCurrentBalanceRatioGreen() override;
    double GetCurrentBalanceRatioBlue() override;

    // Tone, colour, frame rate and anti-flicker.
    void SetSharpness(double sharpness) override;
    void SetAcquisitionFrameRate(double framesPerSecond) override;
    void SetAcquisitionFrameRateEnable(bool on) override;
    void SetAntiFlicker(AntiFlicker mode) override;
    void SetBrightness(double brightness) override;
    void SetContrast(double contrast) override;
    void SetGamma(double gamma) override;
    void SetColorSpace(ColorSpace colorSpace) override;

    std::int64_t ReservedGet() override;

    // Trigger, periodic signal, acquisition start and stop.
    void ConfigureTrigger(const TriggerConfig& config) override;
    void ConfigurePeriodicSignal(const PeriodicSignalConfig& config) override;
    bool AcquisitionStart() override;
    void AcquisitionStop() override;

    // Resets the module microcontroller, then calls the registered callback.
    void DeviceReset() override;
    void RegisterCallback(IModuleEvent* callback) override;
    void UnregisterCallback() override;

private:
    friend class CameraModuleAP1302TestAccess;  // tests reach the private steps

    // Start-up.
    void IspInitialize();
    void ReadDefaultsFromIsp();

    // Atomic update on ATOMIC (0x1184): Begin, the writes that belong together, Commit.
    // The waits on ATOMIC and SYS_START throw std::runtime_error, naming the wait,
    // when the ISP stays busy past their limit (IspWaitLimits).
    void WaitForAtomicIdle();
    void BeginAtomicUpdate();
    void CommitAtomicUpdate();

    // Stall handshake on SYS_START (0x601A): bit 9 stalled, bit 8 change in progress.
    bool IsStalled();
    void WaitForStallIdle();
    void ToggleStallState();
    bool SetStall(bool stall);   // true when a change was requested
    bool SetStreaming(bool on);  // SetStall(!on)

    // Image-sensor registers through the ISP's DMA engine.
    bool WaitForDmaIdle();
    std::uint16_t ReadSensorReg(std::uint16_t reg);
    void WriteSensorReg(std::uint16_t reg, std::uint16_t value);
    void SetSensorRegisterBit2();    // sensor register 0x301A
    void ClearSensorRegisterBit2();  // sensor register 0x301A

    // Test pattern save area.
    void SaveTestPatternSavedRegs();
    void RestoreTestPatternSavedRegs();

    // Tone and colour.
    void SetGammaReg();

    // Exposure, gain and white balance.
    void SetAeCtrlMode();
    void SetAwbAutoMode(bool on);
    void UpdateBalanceRatiosFromAwb();

    // Trigger.
    void EnableTrigger();
    void DisableTrigger();
    void SetTriggerModeForSource(std::uint32_t source);  // 0 line, 1 periodic signal
    void ClearAdvancedRegisterBit10();
    void ApplyTriggerTiming();
    void SetTriggerDelay(double delay_us);
    void SetTriggerActivation(TriggerActivation activation);  // std::range_error for AnyEdge

    std::shared_ptr<McmDevice> m_mcmDevice;
    IspSensor m_ispSensor;
    std::uint32_t m_physicalWidth = 0;
    std::uint32_t m_physicalHeight = 0;
    bool m_acquisitionActive = false;
    bool m_exposureAuto = true;
    double m_gainFactor = 1.0;
    bool m_gainAuto = true;
    bool m_frameRateEnable = false;
    double m_frameRate = 255.9;
    std::uint32_t m_offsetX = 0;
    std::uint32_t m_offsetY = 0;
    bool m_scalingEnable = false;
    double m_gamma = 0.0;
    ColorSpace m_colorSpace = ColorSpace::Off;
    double m_balanceRatioRed = 1.0;
    double m_balanceRatioGreen = 1.0;
    double m_balanceRatioBlue = 1.0;
    bool m_balanceWhiteAuto = true;
    TestPatternSavedRegs m_testPatternSave;
    bool m_triggerEnabled = false;
    std::uint32_t m_triggerSource = 0;  // 0 digital I/O line, 1 periodic signal
    TriggerActivation m_triggerActivation = TriggerActivation::RisingEdge;
    double m_periodicSignalDelay_us = 0.0;
    TriggerActivation m_periodicSignalActivation = TriggerActivation::RisingEdge;
    mcm::CsiConfiguration m_csiConfiguration;
    IModuleEvent* m_pModuleEvent = nullptr;  // not owned
};
