// Sharpness, brightness, contrast, gamma and colour space, the frame-rate limit
// and flicker avoidance.
#include <cstdint>

#include "ap1302regs/Ap1302Registers.h"
#include "cameramodule/CallLog.h"
#include "cameramodule/CameraModuleAP1302.h"
#include "mcm/LogStream.h"

namespace {

constexpr double kSharpnessScale = 7.99;
// SetContrast multiplies its argument by this before writing CONTRAST, so 0.4 becomes 2.0.
constexpr double kContrastScale = 5.0;
// PREVIEW_MAX_FPS while no frame-rate limit is in force.
constexpr double kUnlimitedFrameRate = 255.9;
// Flick_ctrl MODE codes; only the manual mode also needs Flick_ctrl FREQ, which SetAntiFlicker
// writes before it.
constexpr int kFlickerOff = 0;
constexpr int kFlickerManual = 1;
constexpr int kFlickerAuto = 2;

}  // namespace

void CameraModuleAP1302::SetSharpness(double sharpness) {
    LogCall("SetSharpness", sharpness);
    const double value = sharpness * kSharpnessScale;
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "SetSharpness"
                                            << ": SHARPEN_VALUE = " << value << "\n";
    // The scaled value goes to the register unrounded.
    set_SHARPEN_VALUE(m_ispSensor, value);
}

void CameraModuleAP1302::SetBrightness(double brightness) {
    LogCall("SetBrightness", brightness);
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "SetBrightness"
                                            << ": BRIGHTNESS = " << brightness << "\n";
    // Unlike sharpness and contrast, brightness is written unscaled.
    set_BRIGHTNESS(m_ispSensor, brightness);
}

void CameraModuleAP1302::SetContrast(double contrast) {
    LogCall("SetContrast", contrast);
    const double value = contrast * kContrastScale;
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "SetContrast"
                                            << ": CONTRAST = " << value << "\n";
    set_CONTRAST(m_ispSensor, value);
}

void CameraModuleAP1302::SetAcquisitionFrameRate(double framesPerSecond) {
    LogCall("SetAcquisitionFrameRate", framesPerSecond);
    // The rate is stored even while the limit is off, so a later
    // SetAcquisitionFrameRateEnable(true) writes it; the register is touched now only while the
    // limit is on.
    m_frameRate = framesPerSecond;
    if (m_frameRateEnable)
        set_PREVIEW_MAX_FPS(m_ispSensor, framesPerSecond);
}

void CameraModuleAP1302::SetAcquisitionFrameRateEnable(bool on) {
    LogCall("SetAcquisitionFrameRateEnable", on);
    m_frameRateEnable = on;
    // Switching the limit off writes 255.9 rather than leaving the last limit in the register;
    // switching it on restores the stored rate.
    set_PREVIEW_MAX_FPS(m_ispSensor, on ? m_frameRate : kUnlimitedFrameRate);
}

void CameraModuleAP1302::SetAntiFlicker(AntiFlicker antiFlicker) {
    LogCall("SetAntiFlicker", antiFlicker);
    // Switching on the integer value lets any value outside the four known ones reach the default
    // branch, which leaves both flicker registers as they were.
    switch (static_cast<std::int32_t>(antiFlicker)) {
        case static_cast<std::int32_t>(AntiFlicker::Off):
            set_Flick_ctrl_MODE(m_ispSensor, kFlickerOff);
            break;
        case static_cast<std::int32_t>(AntiFlicker::Auto):
            set_Flick_ctrl_MODE(m_ispSensor, kFlickerAuto);
            break;
        case static_cast<std::int32_t>(AntiFlicker::Manual_50Hz):
            // The frequency is written before the mode, so manual mode starts with the matching
            // frequency already in place.
            set_Flick_ctrl_FREQ(m_ispSensor, 50);
            set_Flick_ctrl_MODE(m_ispSensor, kFlickerManual);
            break;
        case static_cast<std::int32_t>(AntiFlicker::Manual_60Hz):
            set_Flick_ctrl_FREQ(m_ispSensor, 60);
            set_Flick_ctrl_MODE(m_ispSensor, kFlickerManual);
            break;
        default:
            break;
    }
}

void CameraModuleAP1302::SetGamma(double gamma) {
    LogCall("SetGamma", gamma);
    // GAMMA depends on both the gamma and the colour space, so each setter stores its value and
    // recomputes the register from both.
    m_gamma = gamma;
    SetGammaReg();
}

void CameraModuleAP1302::SetColorSpace(ColorSpace colorSpace) {
    LogCall("SetColorSpace", colorSpace);
    m_colorSpace = colorSpace;
    SetGammaReg();
}

void CameraModuleAP1302::SetGammaReg() {
    // While a test pattern is saved, the setters only store their values, and the stored values
    // are used when the gamma is written later.
    if (m_testPatternSave.valid)
        return;  // the end of the test pattern writes the gamma
    // Any colour space other than Off writes 0.0, whatever gamma is stored.
    double value = 0.0;
    if (m_colorSpace == ColorSpace::Off) {
        // A zero gamma would divide by zero; the register keeps its old value and the zero stays
        // stored in m_gamma.
        if (m_gamma == 0.0) {
            MCM_LOG(kMcmCatGeneral, kMcmError) << "ERROR: "
                                               << "SetGammaReg"
                                               << ": Cannot set gamma factor 0.0"
                                               << "\n";
            return;
        }
        // The register takes the reciprocal, so gamma 2.0 writes 0.5 and 2.5 writes 0.4.
        value = 1.0 / m_gamma;
    }
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "SetGammaReg"
                                            << ": " << value << "\n";
    set_GAMMA(m_ispSensor, value);
}
