// The boundary between the camera's register model and the code that programs
// the camera module's image signal processor. One object exists per open camera;
// the capture library creates, initialises and deletes it.
#pragma once

#include <cstdint>
#include <string>

#include "mcm/BusDevice.h"

// Camera enumerations; 32-bit values on the interface.
enum class AntiFlicker : std::uint32_t { Off = 0, Auto = 1, Manual_50Hz = 2, Manual_60Hz = 3 };
enum class ColorSpace : std::uint32_t { Off = 0, sRGB = 1 };
enum class TriggerSelector : std::uint32_t {
    FrameBurstStart = 0,
    FrameBurstEnd = 1,
    FrameBurstActive = 2,
    FrameStart = 3,
    FrameEnd = 4,
    FrameActive = 5,
    ExposureStart = 6,
    ExposureEnd = 7,
    ExposureActive = 8,
};
enum class TriggerSource : std::uint32_t { DigitalIoLine = 0, Software = 1, PeriodicSignal = 2 };
enum class TriggerActivation : std::uint32_t {
    RisingEdge = 0,
    FallingEdge = 1,
    AnyEdge = 2,
    LevelHigh = 3,
    LevelLow = 4,
};
enum class PeriodicSignalSource : std::uint32_t { DigitalIoLine = 0 };

class ICameraModule {
public:
    struct TriggerConfig {
        std::uint32_t selector;     // a TriggerSelector
        bool enabled;               // trigger mode on
        std::uint32_t source;       // a TriggerSource
        std::uint32_t sourceIndex;  // always 0
        std::uint32_t activation;   // a TriggerActivation
        double delay_us;
    };

    struct PeriodicSignalConfig {
        std::uint32_t index;  // 0 for the one periodic signal
        double delay_us;
        std::uint32_t source;       // a PeriodicSignalSource; always DigitalIoLine
        std::uint32_t sourceIndex;  // always 0
        std::uint32_t activation;   // a TriggerActivation
    };

    // Implemented by the capture library's device; called after a device reset.
    class IModuleEvent {
    public:
        virtual void OnModuleEvent() = 0;
        virtual ~IModuleEvent() = default;
    };

    virtual ~ICameraModule() = default;

    // Makes the camera ready; throws std::runtime_error (or a subclass) on failure.
    virtual void Initialize() = 0;
    // A new handle on the module microcontroller's bootstrap register map.
    virtual BusDevice GetAbrmDevice() = 0;
    virtual std::string GetMcmFirmwareVersion() = 0;

    virtual void SetWidth(std::uint32_t pixels) = 0;
    virtual void SetHeight(std::uint32_t pixels) = 0;
    virtual void SetOffsetX(std::uint32_t pixels) = 0;
    virtual void SetOffsetY(std::uint32_t pixels) = 0;
    virtual void SetPixelFormat(std::uint32_t pfnc) = 0;
    virtual void SetExposureAuto(bool on) = 0;
    virtual void SetExposureTime_us(std::uint32_t microseconds) = 0;
    // The value the auto function has chosen.
    virtual std::uint32_t GetCurrentExposureTime_us() { return 0; }
    virtual void SetGainAuto(bool on) = 0;
    // Linear factor, 1.0 = 0 dB.
    virtual void SetGainFactor(double factor) = 0;
    virtual double GetCurrentGainFactor() { return 1.0; }
    // Reserved: nothing in the producer calls these.
    virtual void ReservedSetUInt32(std::uint32_t) {}
    virtual void ReservedSetBool(bool) {}
    virtual void ReservedSetDouble(double) {}
    virtual void SetSharpness(double) {}
    virtual std::int64_t ReservedGet() { return 0; }
    // 0 switches the test pattern off.
    virtual void SetTestPattern(std::uint32_t pattern) = 0;
    virtual void SetAcquisitionFrameRate(double framesPerSecond) = 0;
    virtual void SetAcquisitionFrameRateEnable(bool on) = 0;
    virtual void SetScalingEnable(bool) {}
    virtual void SetAntiFlicker(AntiFlicker) {}
    virtual void SetBrightness(double) {}
    virtual void SetContrast(double) {}
    virtual void SetGamma(double) {}
    virtual void SetColorSpace(ColorSpace) {}
    virtual void SetBalanceWhiteAuto(bool) {}
    virtual void SetBalanceRatioRed(double) {}
    virtual void SetBalanceRatioGreen(double) {}
    virtual void SetBalanceRatioBlue(double) {}
    virtual double GetCurrentBalanceRatioRed() { return 0.0; }
    virtual double GetCurrentBalanceRatioGreen() { return 0.0; }
    virtual double GetCurrentBalanceRatioBlue() { return 0.0; }
    // The records are read during the call only.
    virtual void ConfigureTrigger(const TriggerConfig&) {}
    virtual void TriggerSoftware(TriggerSelector) {}
    virtual void ConfigurePeriodicSignal(const PeriodicSignalConfig&) {}
    // Switch the ISP's streaming on and off; the result is not looked at.
    virtual bool AcquisitionStart() = 0;
    virtual void AcquisitionStop() = 0;
    // Resets the module, then calls the registered IModuleEvent.
    virtual void DeviceReset() = 0;
    virtual void RegisterCallback(IModuleEvent* callback) = 0;
    virtual void UnregisterCallback() = 0;
};
