// Automatic and manual exposure, gain and white balance on the ISP's AE and AWB.
#include <cmath>
#include <cstdint>

#include "ap1302regs/Ap1302Registers.h"
#include "cameramodule/CallLog.h"
#include "cameramodule/CameraModuleAP1302.h"
#include "mcm/LogStream.h"

namespace {

// Ae_ctrl_MODE by (exposure auto, gain auto).
constexpr int kAeModeManual = 0;
constexpr int kAeModeAutoGain = 9;
constexpr int kAeModeAutoExposure = 10;
constexpr int kAeModeAutoBoth = 12;
// Awb_ctrl_MODE.
constexpr int kAwbModeAuto = 15;
constexpr int kAwbModeManual = 0;

// A ratio reaches the ISP only while the AWB is off and no test pattern runs. It
// is recorded whenever the AWB does not overrule it, so that the ratio getters
// report it and the end of a test pattern applies it again; a ratio that the
// override-gain register refuses is not recorded.
void ApplyBalanceRatio(IspSensor& isp, const char* name, double ratio, bool testPatternActive, bool awbAuto,
                       double& stored, void (*setOverrideGain)(IspSensor&, double)) {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: " << name << " value=" << ratio << "\n";
    // During a test pattern the ratio is only recorded, and RestoreTestPatternSavedRegs applies it
    // later. With the AWB on and no pattern, the ratio is dropped entirely. The setter runs before
    // the store, so a setter that throws leaves the stored ratio unchanged.
    if (testPatternActive) {
        stored = ratio;
    } else if (!awbAuto) {
        setOverrideGain(isp, ratio);
        stored = ratio;
    }
}

// Logs the ratio and returns it unchanged, so each getter can log and return in one expression.
double ReportRatio(const char* name, const char* text, double ratio) {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: " << name << text << ratio << "\n";
    return ratio;
}

}  // namespace

// The mode follows the two flags: both auto gives 12, exposure alone gives 10, gain alone gives 9,
// and neither gives 0.
void CameraModuleAP1302::SetAeCtrlMode() {
    int mode = kAeModeManual;
    if (m_exposureAuto)
        mode = m_gainAuto ? kAeModeAutoBoth : kAeModeAutoExposure;
    else if (m_gainAuto)
        mode = kAeModeAutoGain;
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << " "
                                            << "SetAeCtrlMode"
                                            << " ExposureAuto=" << m_exposureAuto << " GainAuto=" << m_gainAuto
                                            << " => mode=0x" << std::hex << mode << std::dec << "\n";
    set_Ae_ctrl_MODE(m_ispSensor, mode);
}

void CameraModuleAP1302::SetExposureAuto(bool on) {
    LogCall("SetExposureAuto", on);
    m_exposureAuto = on;
    // A test pattern holds the AE in manual mode, so the flag is only recorded;
    // RestoreTestPatternSavedRegs calls SetAeCtrlMode to apply it.
    if (m_testPatternSave.valid)
        return;
    SetAeCtrlMode();
}

void CameraModuleAP1302::SetGainAuto(bool on) {
    LogCall("SetGainAuto", on);
    m_gainAuto = on;
    // Same rule as SetExposureAuto: while a pattern is active, only the flag changes.
    if (m_testPatternSave.valid)
        return;
    SetAeCtrlMode();
}

void CameraModuleAP1302::SetExposureTime_us(std::uint32_t microseconds) {
    LogCall("SetExposureTime_us", microseconds);
    // Written straight through, neither stored nor held back during a test pattern;
    // GetCurrentExposureTime_us reads AE_EXP_TIME, not this register.
    set_REG_500C(m_ispSensor, microseconds);
}

std::uint32_t CameraModuleAP1302::GetCurrentExposureTime_us() {
    const std::uint32_t value = get_AE_EXP_TIME(m_ispSensor);
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "GetCurrentExposureTime_us"
                                            << ": AE_EXP_TIME = " << value << "\n";
    return value;
}

void CameraModuleAP1302::SetGainFactor(double factor) {
    LogCall("SetGainFactor", factor);
    m_gainFactor = factor;
    // The factor is always recorded, but a test pattern pins AE_MANUAL_GAIN at 1.0, so it reaches
    // the ISP only when the pattern ends.
    if (m_testPatternSave.valid)
        return;
    set_AE_MANUAL_GAIN(m_ispSensor, factor);
}

double CameraModuleAP1302::GetCurrentGainFactor() {
    // Reads AE_GAIN from the ISP rather than returning m_gainFactor.
    const double value = get_AE_GAIN(m_ispSensor);
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "GetCurrentGainFactor"
                                            << ": AE_GAIN = " << value << "\n";
    return value;
}

void CameraModuleAP1302::SetAwbAutoMode(bool on) {
    // Switches only the mode and leaves the override gains as they are, unlike
    // SetBalanceWhiteAuto.
    set_Awb_ctrl_MODE(m_ispSensor, on ? kAwbModeAuto : kAwbModeManual);
}

void CameraModuleAP1302::UpdateBalanceRatiosFromAwb() {
    const double a = get_REG_01D0(m_ispSensor);
    const double b = get_REG_01D2(m_ispSensor);
    // Red is 2^((a+b)/2) and blue is 2^((b-a)/2), with green fixed at 1. For example, a = 1 and b
    // = 3 give red 4 and blue 2, while a = b = 0 gives 1 for all three.
    m_balanceRatioRed = 1.0 / std::exp2(-(0.5 * (a + b)));
    m_balanceRatioGreen = 1.0;
    m_balanceRatioBlue = 1.0 / std::exp2((a - b) * 0.5);
}

void CameraModuleAP1302::SetBalanceWhiteAuto(bool on) {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "SetBalanceWhiteAuto"
                                            << " autoMode=" << on << "\n";
    m_balanceWhiteAuto = on;
    // During a test pattern only the flag is recorded; RestoreTestPatternSavedRegs sets the AWB
    // mode from it.
    if (m_testPatternSave.valid)
        return;
    if (on) {
        set_Awb_ctrl_MODE(m_ispSensor, kAwbModeAuto);
        // Zeroes the three override gains when the AWB is switched on.
        set_AWB_OVERRIDE_GAIN_0(m_ispSensor, 0.0);
        set_AWB_OVERRIDE_GAIN_1(m_ispSensor, 0.0);
        set_AWB_OVERRIDE_GAIN_2(m_ispSensor, 0.0);
    } else {
        // The AWB's last result becomes the manual balance; read it while it runs.
        UpdateBalanceRatiosFromAwb();
        set_Awb_ctrl_MODE(m_ispSensor, kAwbModeManual);
        // The ratios just taken from the AWB become both the stored manual ratios and the override
        // gains.
        set_AWB_OVERRIDE_GAIN_0(m_ispSensor, m_balanceRatioRed);
        set_AWB_OVERRIDE_GAIN_1(m_ispSensor, m_balanceRatioGreen);
        set_AWB_OVERRIDE_GAIN_2(m_ispSensor, m_balanceRatioBlue);
    }
}

void CameraModuleAP1302::SetBalanceRatioRed(double ratio) {
    ApplyBalanceRatio(m_ispSensor, "SetBalanceRatioRed", ratio, m_testPatternSave.valid, m_balanceWhiteAuto,
                      m_balanceRatioRed, set_AWB_OVERRIDE_GAIN_0);
}

void CameraModuleAP1302::SetBalanceRatioGreen(double ratio) {
    ApplyBalanceRatio(m_ispSensor, "SetBalanceRatioGreen", ratio, m_testPatternSave.valid, m_balanceWhiteAuto,
                      m_balanceRatioGreen, set_AWB_OVERRIDE_GAIN_1);
}

void CameraModuleAP1302::SetBalanceRatioBlue(double ratio) {
    ApplyBalanceRatio(m_ispSensor, "SetBalanceRatioBlue", ratio, m_testPatternSave.valid, m_balanceWhiteAuto,
                      m_balanceRatioBlue, set_AWB_OVERRIDE_GAIN_2);
}

double CameraModuleAP1302::GetCurrentBalanceRatioRed() {
    // While the AWB runs and no pattern is active, all three stored ratios are refreshed from the
    // AWB. Otherwise the manually set or recorded ratio is reported.
    if (m_balanceWhiteAuto && !m_testPatternSave.valid)
        UpdateBalanceRatiosFromAwb();
    return ReportRatio("GetCurrentBalanceRatioRed", " last AWB measured red=", m_balanceRatioRed);
}

double CameraModuleAP1302::GetCurrentBalanceRatioGreen() {
    if (m_balanceWhiteAuto && !m_testPatternSave.valid)
        UpdateBalanceRatiosFromAwb();
    return ReportRatio("GetCurrentBalanceRatioGreen", " last AWB measured green=", m_balanceRatioGreen);
}

double CameraModuleAP1302::GetCurrentBalanceRatioBlue() {
    if (m_balanceWhiteAuto && !m_testPatternSave.valid)
        UpdateBalanceRatiosFromAwb();
    return ReportRatio("GetCurrentBalanceRatioBlue", " last AWB measured blue = ", m_balanceRatioBlue);
}
