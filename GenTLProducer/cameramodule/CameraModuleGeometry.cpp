// Output size, sensor window, scaling, pixel format and the ISP's test patterns.
#include <cstdint>

#include "ap1302regs/Ap1302Registers.h"
#include "cameramodule/CallLog.h"
#include "cameramodule/CameraModuleAP1302.h"
#include "mcm/LogStream.h"
#include "models/Model.h"

namespace {

// Maps a PFNC code to its PREVIEW_OUT_FMT value; the Mono and Bayer codes of one bit depth share
// the same value.
struct PixelFormatEntry {
    std::uint32_t pfnc;
    int outFmt;  // PREVIEW_OUT_FMT
};

// Searched in order and the first match wins; a code not listed is logged and leaves the format
// unchanged.
constexpr PixelFormatEntry kPixelFormats[] = {
    {0x01080001, 0x8A},  // Mono8
    {0x01080008, 0x8A},  // BayerGR8
    {0x01100003, 0x9A},  // Mono10
    {0x0110000C, 0x9A},  // BayerGR10
    {0x01100005, 0xAA},  // Mono12
    {0x01100010, 0xAA},  // BayerGR12
    {0x0210001F, 0x50},  // YUV422_8_UYVY
};

// Sensor_select TP_MODE per test pattern number 1 to 10 (index 0 unused).
constexpr int kTestPatternModes[] = {0, 1, 1, 3, 4, 10, 2, 5, 6, 7, 8};
// Must equal the last index of kTestPatternModes, because SetTestPattern indexes that table only
// after rejecting patterns above this value.
constexpr std::uint32_t kLastTestPattern = 10;

// The size accessors take an int; a size beyond its range stays out of range
// (and is refused by the accessor) instead of wrapping to a negative value.
int SizeArgument(std::uint32_t pixels) {
    // For example, 640 passes unchanged and 0x80000000 becomes 0x7FFFFFFF.
    return pixels > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(pixels);
}

}  // namespace

void CameraModuleAP1302::SetWidth(std::uint32_t width) {
    LogCall("SetWidth", width);
    // The width is not stored here; SetOffsetX reads PREVIEW_WIDTH back, so the ROI follows a new
    // width only when an offset or scaling is set next.
    set_PREVIEW_WIDTH(m_ispSensor, SizeArgument(width));
}

void CameraModuleAP1302::SetHeight(std::uint32_t height) {
    LogCall("SetHeight", height);
    set_PREVIEW_HEIGHT(m_ispSensor, SizeArgument(height));
}

void CameraModuleAP1302::SetOffsetX(std::uint32_t offset) {
    LogCall("SetOffsetX", offset);
    m_offsetX = offset;
    // With scaling on, the ROI covers the whole sensor, so the offset is only recorded and is
    // applied when scaling is switched off.
    if (m_scalingEnable)
        return;
    // The ROI is a fraction of the pixel array. A physical width of 2000, offset 100 and preview
    // width 800 give x0 = 0.05 and x1 = 900 / 2000 = 0.45.
    const double x0 = static_cast<double>(offset) / m_physicalWidth;
    const std::uint32_t end = static_cast<std::uint32_t>(get_PREVIEW_WIDTH(m_ispSensor)) + offset;
    const double x1 = static_cast<double>(end) / m_physicalWidth;
    // Both edges are written inside one atomic update, so the ISP takes the new ROI as a pair.
    BeginAtomicUpdate();
    set_PREVIEW_ROI_X0(m_ispSensor, x0);
    set_PREVIEW_ROI_X1(m_ispSensor, x1);
    CommitAtomicUpdate();
}

void CameraModuleAP1302::SetOffsetY(std::uint32_t offset) {
    LogCall("SetOffsetY", offset);
    m_offsetY = offset;
    if (m_scalingEnable)
        return;
    // Same computation as SetOffsetX, using the height, PREVIEW_HEIGHT and the physical height.
    const double y0 = static_cast<double>(offset) / m_physicalHeight;
    const std::uint32_t end = static_cast<std::uint32_t>(get_PREVIEW_HEIGHT(m_ispSensor)) + offset;
    const double y1 = static_cast<double>(end) / m_physicalHeight;
    BeginAtomicUpdate();
    set_PREVIEW_ROI_Y0(m_ispSensor, y0);
    set_PREVIEW_ROI_Y1(m_ispSensor, y1);
    CommitAtomicUpdate();
}

void CameraModuleAP1302::SetScalingEnable(bool on) {
    LogCall("SetScalingEnable", on);
    m_scalingEnable = on;
    // When the model's sensor size equals the physical array, the ROI becomes 0 to 1.0 on each
    // axis.
    if (on) {
        // The model's whole sensor area, as a fraction of the pixel array.
        const double ex = static_cast<double>(model::kSensorWidth) / m_physicalWidth;
        const double ey = static_cast<double>(model::kSensorHeight) / m_physicalHeight;
        BeginAtomicUpdate();
        set_PREVIEW_ROI_X0(m_ispSensor, 0.0);
        set_PREVIEW_ROI_X1(m_ispSensor, ex);
        set_PREVIEW_ROI_Y0(m_ispSensor, 0.0);
        set_PREVIEW_ROI_Y1(m_ispSensor, ey);
        CommitAtomicUpdate();
    } else {
        // Re-applies the recorded offsets, each in its own atomic update, which rebuilds the ROI
        // from the current preview size.
        SetOffsetX(m_offsetX);
        SetOffsetY(m_offsetY);
    }
}

void CameraModuleAP1302::SetPixelFormat(std::uint32_t pfnc) {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "SetPixelFormat"
                                            << "(0x" << std::hex << pfnc << std::dec << ")"
                                            << "\n";
    for (const PixelFormatEntry& entry : kPixelFormats) {
        if (entry.pfnc == pfnc) {
            set_PREVIEW_OUT_FMT(m_ispSensor, entry.outFmt);
            return;
        }
    }
    // An unsupported code is only logged and does not throw.
    MCM_LOG(kMcmCatGeneral, kMcmError) << "ERROR: "
                                       << "SetPixelFormat"
                                       << "Ignore unsupported PFNC pixel format 0x" << std::hex << pfnc << std::dec
                                       << "\n";
}

void CameraModuleAP1302::SetTestPattern(std::uint32_t pattern) {
    LogCall("SetTestPattern", pattern);
    // Pattern 0 ends any active pattern; when none is active, the restore does nothing.
    if (pattern == 0) {
        RestoreTestPatternSavedRegs();
        return;
    }
    // An out-of-range pattern is rejected before anything is saved or written.
    if (pattern > kLastTestPattern) {
        MCM_LOG(kMcmCatGeneral, kMcmError) << "ERROR: "
                                           << "SetTestPattern"
                                           << ": "
                                           << "invalid test pattern selected: " << pattern << "\n";
        return;
    }
    // For example, pattern 5 selects TP_MODE 10 and pattern 6 selects TP_MODE 2.
    const int tpMode = kTestPatternModes[pattern];
    // Saving is skipped while a pattern is already active, so moving from one pattern to another
    // keeps the settings from before the first pattern.
    SaveTestPatternSavedRegs();

    // Neutral settings for the pattern. AE mode, gain, gamma and override gains are not in the
    // save area; the restore rebuilds them from the member fields.
    set_Ae_ctrl_MODE(m_ispSensor, 0);
    set_AE_MANUAL_GAIN(m_ispSensor, 1.0);
    set_AWB_CTRL(m_ispSensor, 0);
    set_AWB_CALIB_NCC(m_ispSensor, 0);
    set_AWB_MANUAL_QY(m_ispSensor, 5.0);
    set_AWB_MANUAL_QX(m_ispSensor, 0.0);
    set_ATM_CTRL(m_ispSensor, 0);
    set_GAMMA(m_ispSensor, 1.0);
    set_AWB_OVERRIDE_GAIN_0(m_ispSensor, 0.0);
    set_AWB_OVERRIDE_GAIN_1(m_ispSensor, 0.0);
    set_AWB_OVERRIDE_GAIN_2(m_ispSensor, 0.0);
    set_Sensor_select_TP_MODE(m_ispSensor, tpMode);
    if (pattern == 1 || pattern == 2) {
        // Patterns 1 and 2 are solid colours: 0 or 0xFFFF in all four channels.
        const int colour = pattern == 1 ? 0 : 0xFFFF;
        set_TP_R_COLOR(m_ispSensor, colour);
        set_TP_GR_COLOR(m_ispSensor, colour);
        set_TP_GB_COLOR(m_ispSensor, colour);
        set_TP_B_COLOR(m_ispSensor, colour);
    }
    set_Sensor_select_SENSOR(m_ispSensor, 0);
    set_PREVIEW_SENSOR_MODE(m_ispSensor, 0);
}

void CameraModuleAP1302::SaveTestPatternSavedRegs() {
    TestPatternSavedRegs& save = m_testPatternSave;
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "SaveTestPatternSavedRegs"
                                            << "()"
                                            << " valid=" << BoolWord(save.valid) << "\n";
    // Repeated saves while a pattern is active would overwrite the saved values with the pattern's
    // own settings, so only the first save reads the ISP.
    if (save.valid)
        return;
    save.sensorSelect = static_cast<std::uint32_t>(get_Sensor_select_SENSOR(m_ispSensor));
    save.previewSensorMode = static_cast<std::uint32_t>(get_PREVIEW_SENSOR_MODE(m_ispSensor));
    save.awbCtrl = static_cast<std::uint32_t>(get_AWB_CTRL(m_ispSensor));
    save.awbCalibNcc = static_cast<std::uint32_t>(get_AWB_CALIB_NCC(m_ispSensor));
    save.awbManualQx = get_AWB_MANUAL_QX(m_ispSensor);
    save.awbManualQy = get_AWB_MANUAL_QY(m_ispSensor);
    save.atmCtrl = static_cast<std::uint32_t>(get_ATM_CTRL(m_ispSensor));
    save.valid = true;
}

void CameraModuleAP1302::RestoreTestPatternSavedRegs() {
    TestPatternSavedRegs& save = m_testPatternSave;
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "RestoreTestPatternSavedRegs"
                                            << "()"
                                            << " valid=" << BoolWord(save.valid) << "\n";
    // Nothing to restore when no pattern is active, which makes the call from the destructor and
    // from pattern 0 harmless.
    if (!save.valid)
        return;
    set_Sensor_select_SENSOR(m_ispSensor, static_cast<int>(save.sensorSelect));
    set_PREVIEW_SENSOR_MODE(m_ispSensor, static_cast<int>(save.previewSensorMode));
    set_AWB_CTRL(m_ispSensor, static_cast<int>(save.awbCtrl));
    set_AWB_CALIB_NCC(m_ispSensor, static_cast<int>(save.awbCalibNcc));
    set_AWB_MANUAL_QX(m_ispSensor, save.awbManualQx);
    set_AWB_MANUAL_QY(m_ispSensor, save.awbManualQy);
    set_ATM_CTRL(m_ispSensor, static_cast<int>(save.atmCtrl));
    // valid is cleared before the setters below run, because ApplyBalanceRatio writes to the ISP
    // only when no pattern is active; otherwise the ratios would only be recorded again.
    save.valid = false;

    // These settings are not in the save area, so they are rebuilt from the values recorded while
    // the pattern ran.
    SetGammaReg();
    SetAeCtrlMode();
    set_AE_MANUAL_GAIN(m_ispSensor, m_gainFactor);
    SetAwbAutoMode(m_balanceWhiteAuto);
    SetBalanceRatioRed(m_balanceRatioRed);
    SetBalanceRatioGreen(m_balanceRatioGreen);
    SetBalanceRatioBlue(m_balanceRatioBlue);
}
