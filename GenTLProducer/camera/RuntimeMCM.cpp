/*
 * Forwards register-model values to whichever camera module and stream grabber the capture library
 * has set, translating register encodings into the camera module's records and enums. Both
 * pointers start null, so every forwarder throws std::runtime_error until SetCameraModule or
 * SetStreamGrabber has run; the firmware version and device path are fetched once and cached.
 */
#include "camera/RuntimeMCM.h"

#include <stdexcept>

#include "v4lx/IStreamGrabber.h"

namespace {

// Selector values 1 to 8 pass, anything else becomes 0 (FrameBurstStart).
std::uint32_t SelectorOf(std::uint32_t selector) {
    return selector >= 1 && selector <= 8 ? selector : 0;
}

// Activation values 1 to 4 pass, anything else becomes 0 (RisingEdge).
std::uint32_t ActivationOf(std::uint32_t activation) {
    return activation >= 1 && activation <= 4 ? activation : 0;
}

}  // namespace

// The agent owns the handler that CreatePlatformPipelineHandler picks for files; the camera
// objects are set later.
RuntimeMCM::RuntimeMCM(const BoardFiles& files)
    : pipelineAgent_(std::make_unique<PipelineAgent>(CreatePlatformPipelineHandler(files))) {}

RuntimeMCM::~RuntimeMCM() = default;

ICameraModule* RuntimeMCM::GetCameraModule() {
    if (m_pCameraModule == nullptr) {
        throw std::runtime_error("m_pCameraModule is null");
    }
    return m_pCameraModule;
}

IStreamGrabber* RuntimeMCM::GetStreamGrabber() {
    if (m_pStreamGrabber == nullptr) {
        throw std::runtime_error("m_pStreamGrabber is null");
    }
    return m_pStreamGrabber;
}

// Unlike the getters this never throws: with no grabber set it answers false.
bool RuntimeMCM::IsDeviceLost() const {
    return m_pStreamGrabber != nullptr && m_pStreamGrabber->IsDeviceLost();
}

const char* RuntimeMCM::GetCameraModuleString() {
    // If GetCameraModule throws, nothing is cached and the next call asks again; once cached, the
    // returned pointer stays valid for the runtime's lifetime.
    if (!firmwareVersion_) {
        firmwareVersion_ = GetCameraModule()->GetMcmFirmwareVersion();
    }
    return firmwareVersion_->c_str();
}

const char* RuntimeMCM::GetDevicePath() {
    if (!devicePath_) {
        devicePath_ = GetStreamGrabber()->GetDevicePath();
    }
    return devicePath_->c_str();
}

void RuntimeMCM::DeviceReset() {
    // Throws before any reset when no camera module is set.
    GetCameraModule()->DeviceReset();
}

void RuntimeMCM::SetPayloadSize(std::uint32_t bytes) {
    // Goes to the grabber alone; the camera module has no payload size.
    GetStreamGrabber()->SetPayloadSize(bytes);
}

void RuntimeMCM::SetPixelFormat(std::uint32_t pfnc) {
    // The grabber is set before the camera module, so with no module set the grabber still takes
    // the value before the throw.
    GetStreamGrabber()->SetPixelFormat(pfnc);
    GetCameraModule()->SetPixelFormat(pfnc);
}

void RuntimeMCM::SetWidth(std::uint32_t width) {
    GetStreamGrabber()->SetWidth(width);
    GetCameraModule()->SetWidth(width);
}

void RuntimeMCM::SetHeight(std::uint32_t height) {
    GetStreamGrabber()->SetHeight(height);
    GetCameraModule()->SetHeight(height);
}

void RuntimeMCM::SetOffsetX(std::uint32_t offsetX) {
    // Offsets go the other way round: the camera module first, so with no module set neither
    // object changes.
    GetCameraModule()->SetOffsetX(offsetX);
    GetStreamGrabber()->SetOffsetX(offsetX);
}

void RuntimeMCM::SetOffsetY(std::uint32_t offsetY) {
    GetCameraModule()->SetOffsetY(offsetY);
    GetStreamGrabber()->SetOffsetY(offsetY);
}

void RuntimeMCM::SetExposureAuto(std::uint32_t value) {
    // Any nonzero register value switches auto on, e.g. 2 as well as 1.
    GetCameraModule()->SetExposureAuto(value != 0);
}

void RuntimeMCM::SetExposureTime_us(std::uint32_t microseconds) {
    GetCameraModule()->SetExposureTime_us(microseconds);
}

std::uint32_t RuntimeMCM::GetCurrentExposureTime_us() {
    // Without an override in the camera module this reads 0, the interface's default.
    return GetCameraModule()->GetCurrentExposureTime_us();
}

void RuntimeMCM::SetGainAuto(std::uint32_t value) {
    GetCameraModule()->SetGainAuto(value != 0);
}

void RuntimeMCM::SetGainFactor(double factor) {
    GetCameraModule()->SetGainFactor(factor);
}

double RuntimeMCM::GetCurrentGainFactor() {
    return GetCameraModule()->GetCurrentGainFactor();
}

void RuntimeMCM::SetTestPattern(std::uint32_t pattern) {
    GetCameraModule()->SetTestPattern(pattern);
}

void RuntimeMCM::SetAcquisitionFrameRate(double framesPerSecond) {
    GetCameraModule()->SetAcquisitionFrameRate(framesPerSecond);
}

void RuntimeMCM::SetAcquisitionFrameRateEnable(bool on) {
    GetCameraModule()->SetAcquisitionFrameRateEnable(on);
}

void RuntimeMCM::SetSharpness(double value) {
    GetCameraModule()->SetSharpness(value);
}

void RuntimeMCM::SetScalingEnable(bool on) {
    GetCameraModule()->SetScalingEnable(on);
}

void RuntimeMCM::SetAntiFlicker(std::uint32_t value) {
    // E.g. 3 becomes Manual_60Hz, while 4 makes no call at all.
    if (value <= static_cast<std::uint32_t>(AntiFlicker::Manual_60Hz)) {
        GetCameraModule()->SetAntiFlicker(static_cast<AntiFlicker>(value));
    }
}

void RuntimeMCM::SetBrightness(double value) {
    GetCameraModule()->SetBrightness(value);
}

void RuntimeMCM::SetContrast(double value) {
    GetCameraModule()->SetContrast(value);
}

void RuntimeMCM::SetGamma(double value) {
    GetCameraModule()->SetGamma(value);
}

void RuntimeMCM::SetColorSpace(std::uint32_t value) {
    GetCameraModule()->SetColorSpace(value == 1 ? ColorSpace::sRGB : ColorSpace::Off);
}

void RuntimeMCM::SetBalanceWhiteAuto(std::uint32_t value) {
    GetCameraModule()->SetBalanceWhiteAuto(value != 0);
}

void RuntimeMCM::SetBalanceRatioRed(double ratio) {
    GetCameraModule()->SetBalanceRatioRed(ratio);
}

void RuntimeMCM::SetBalanceRatioGreen(double ratio) {
    GetCameraModule()->SetBalanceRatioGreen(ratio);
}

void RuntimeMCM::SetBalanceRatioBlue(double ratio) {
    GetCameraModule()->SetBalanceRatioBlue(ratio);
}

double RuntimeMCM::GetCurrentBalanceRatioRed() {
    return GetCameraModule()->GetCurrentBalanceRatioRed();
}

double RuntimeMCM::GetCurrentBalanceRatioGreen() {
    return GetCameraModule()->GetCurrentBalanceRatioGreen();
}

double RuntimeMCM::GetCurrentBalanceRatioBlue() {
    return GetCameraModule()->GetCurrentBalanceRatioBlue();
}

ICameraModule::TriggerConfig RuntimeMCM::MakeTriggerConfig(std::uint32_t selector, std::uint32_t mode,
                                                           std::uint32_t source, std::uint32_t activation,
                                                           double delay_us) {
    // Register source 1 maps to DigitalIoLine (0), 2 to PeriodicSignal (2), and 0 or any other
    // value to Software (1), so register and camera numbering differ.
    TriggerSource cameraSource = TriggerSource::Software;
    if (source == 1) {
        cameraSource = TriggerSource::DigitalIoLine;
    } else if (source == 2) {
        cameraSource = TriggerSource::PeriodicSignal;
    }
    // Only mode 1 enables the trigger; an out-of-range selector or activation is folded to 0, e.g.
    // selector 9 with activation 7 gives FrameBurstStart on RisingEdge.
    return {SelectorOf(selector),     mode == 1, static_cast<std::uint32_t>(cameraSource), 0,
            ActivationOf(activation), delay_us};
}

ICameraModule::PeriodicSignalConfig RuntimeMCM::MakePeriodicSignalConfig(std::uint32_t index, std::uint32_t activation,
                                                                         double delay_ns) {
    // The delay arrives in nanoseconds and leaves in microseconds, e.g. 2500 ns becomes 2.5;
    // source is always DigitalIoLine with index 0.
    return {index, delay_ns / 1000.0, static_cast<std::uint32_t>(PeriodicSignalSource::DigitalIoLine), 0,
            ActivationOf(activation)};
}

void RuntimeMCM::ConfigureTrigger(std::uint32_t selector, std::uint32_t mode, std::uint32_t source,
                                  std::uint32_t activation, double delay_us) {
    GetCameraModule()->ConfigureTrigger(MakeTriggerConfig(selector, mode, source, activation, delay_us));
}

void RuntimeMCM::TriggerSoftware(std::uint32_t selector) {
    // SelectorOf keeps the value within 0 to 8, so the cast always names a TriggerSelector.
    GetCameraModule()->TriggerSoftware(static_cast<TriggerSelector>(SelectorOf(selector)));
}

void RuntimeMCM::ConfigurePeriodicSignal(std::uint32_t index, std::uint32_t, std::uint32_t activation,
                                         double delay_ns) {
    GetCameraModule()->ConfigurePeriodicSignal(MakePeriodicSignalConfig(index, activation, delay_ns));
}
