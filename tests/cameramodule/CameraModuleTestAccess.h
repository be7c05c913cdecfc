// Reaches the camera module's private steps and fields from the tests.
#pragma once

#include "cameramodule/CameraModuleAP1302.h"

// Holds a reference to one module, so the module must outlive this object. The setters assign the
// module's fields directly instead of calling its own methods.
class CameraModuleAP1302TestAccess {
public:
    explicit CameraModuleAP1302TestAccess(CameraModuleAP1302& module) : m_(module) {}

    std::uint32_t PhysicalWidth() const { return m_.m_physicalWidth; }
    std::uint32_t PhysicalHeight() const { return m_.m_physicalHeight; }
    void SetPhysicalSize(std::uint32_t width, std::uint32_t height) {
        m_.m_physicalWidth = width;
        m_.m_physicalHeight = height;
    }
    double FrameRate() const { return m_.m_frameRate; }
    bool BalanceWhiteAuto() const { return m_.m_balanceWhiteAuto; }
    bool AcquisitionActive() const { return m_.m_acquisitionActive; }
    void SetAcquisitionActive(bool on) { m_.m_acquisitionActive = on; }
    // Reports whether saved test-pattern state is marked valid; it does not read any sensor
    // register.
    bool TestPatternActive() const { return m_.m_testPatternSave.valid; }
    double Gamma() const { return m_.m_gamma; }
    double GainFactor() const { return m_.m_gainFactor; }
    // 0 red, 1 green, 2 blue.
    double StoredRatio(int colour) const {
        // Any colour value other than 0 or 1 reads the blue ratio.
        return colour == 0 ? m_.m_balanceRatioRed : colour == 1 ? m_.m_balanceRatioGreen : m_.m_balanceRatioBlue;
    }
    bool TriggerEnabled() const { return m_.m_triggerEnabled; }
    std::uint32_t TriggerSource() const { return m_.m_triggerSource; }
    TriggerActivation StoredTriggerActivation() const { return m_.m_triggerActivation; }
    double PeriodicSignalDelay() const { return m_.m_periodicSignalDelay_us; }
    TriggerActivation PeriodicSignalActivation() const { return m_.m_periodicSignalActivation; }

    // From here on, each call forwards to the module's own method of the same name unchanged, so
    // these run its full steps, including any register traffic.
    void BeginAtomicUpdate() { m_.BeginAtomicUpdate(); }
    void CommitAtomicUpdate() { m_.CommitAtomicUpdate(); }
    bool SetStreaming(bool on) { return m_.SetStreaming(on); }
    void ToggleStallState() { m_.ToggleStallState(); }
    bool IsStalled() { return m_.IsStalled(); }
    bool WaitForDmaIdle() { return m_.WaitForDmaIdle(); }
    std::uint16_t ReadSensorReg(std::uint16_t reg) { return m_.ReadSensorReg(reg); }
    void WriteSensorReg(std::uint16_t reg, std::uint16_t value) { m_.WriteSensorReg(reg, value); }
    void SetSensorRegisterBit2() { m_.SetSensorRegisterBit2(); }
    void ClearSensorRegisterBit2() { m_.ClearSensorRegisterBit2(); }

private:
    CameraModuleAP1302& m_;
};
