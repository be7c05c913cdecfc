// Fakes of the camera module and the stream grabber that record every call, in
// order, into one shared log ("camera.SetWidth(640)", "grabber.SetWidth(640)").
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/ICameraModule.h"
#include "v4lx/IStreamGrabber.h"

using CallLog = std::vector<std::string>;

// Ends the recursion: once every argument has been written, the variadic Append calls this
// overload with no arguments left.
inline void Append(std::ostringstream&) {}
template <class First, class... Rest>
void Append(std::ostringstream& out, const First& first, const Rest&... rest) {
    out << first;
    // Writes a comma only between arguments, never after the last; for example Append(out, 640,
    // true) writes "640,1", since the stream prints bool as 1 or 0.
    if (sizeof...(rest) > 0) {
        out << ',';
    }
    Append(out, rest...);
}

// Formats one log entry as the name followed by its comma-separated arguments in parentheses:
// Call("SetWidth", 640u) gives "SetWidth(640)", and Call("Initialize") gives "Initialize()".
template <class... Args>
std::string Call(const char* name, const Args&... args) {
    std::ostringstream out;
    out << name << '(';
    Append(out, args...);
    out << ')';
    return out.str();
}

// Implements only what the interface leaves abstract; everything else keeps
// the interface's default body.
class MinimalCamera : public ICameraModule {
public:
    // Only a reference to the log is kept, so the CallLog passed in must outlive this fake.
    explicit MinimalCamera(CallLog& log) : log_(log) {}
    void Initialize() override { Log("Initialize"); }
    // Throws without logging, so any code path under test that asks for the bootstrap device fails
    // with this exception.
    BusDevice GetAbrmDevice() override { throw std::runtime_error("no bootstrap device in tests"); }
    std::string GetMcmFirmwareVersion() override {
        Log("GetMcmFirmwareVersion");
        return "MCM 1.2.3";
    }
    void SetWidth(std::uint32_t v) override { Log("SetWidth", v); }
    void SetHeight(std::uint32_t v) override { Log("SetHeight", v); }
    void SetOffsetX(std::uint32_t v) override { Log("SetOffsetX", v); }
    void SetOffsetY(std::uint32_t v) override { Log("SetOffsetY", v); }
    void SetPixelFormat(std::uint32_t v) override { Log("SetPixelFormat", v); }
    void SetExposureAuto(bool v) override { Log("SetExposureAuto", v); }
    void SetExposureTime_us(std::uint32_t v) override { Log("SetExposureTime_us", v); }
    void SetGainAuto(bool v) override { Log("SetGainAuto", v); }
    void SetGainFactor(double v) override { Log("SetGainFactor", v); }
    void SetTestPattern(std::uint32_t v) override { Log("SetTestPattern", v); }
    void SetAcquisitionFrameRate(double v) override { Log("SetAcquisitionFrameRate", v); }
    void SetAcquisitionFrameRateEnable(bool v) override { Log("SetAcquisitionFrameRateEnable", v); }
    // Logs before checking failStart, so a failed start still shows up in the log as an attempt.
    bool AcquisitionStart() override {
        Log("AcquisitionStart");
        if (failStart) {
            throw std::runtime_error("start failed");
        }
        return true;
    }
    void AcquisitionStop() override {
        Log("AcquisitionStop");
        if (failStop) {
            throw std::runtime_error("stop failed");
        }
    }
    void DeviceReset() override { Log("DeviceReset"); }
    void RegisterCallback(IModuleEvent*) override { Log("RegisterCallback"); }
    void UnregisterCallback() override { Log("UnregisterCallback"); }

    // Tests set these flags to make AcquisitionStart or AcquisitionStop throw after the call has
    // been logged.
    bool failStart = false;
    bool failStop = false;

protected:
    // Protected so that RecordingCamera logs through the same "camera." prefix and shares the same
    // log.
    template <class... Args>
    void Log(const char* name, const Args&... args) {
        log_.push_back("camera." + Call(name, args...));
    }

private:
    // May be the same vector the grabber fake writes to, so camera and grabber entries end up
    // interleaved in the order they were called.
    CallLog& log_;
};

// Records the optional operations as well.
class RecordingCamera : public MinimalCamera {
public:
    using MinimalCamera::MinimalCamera;
    // Returns a fixed value, so tests can check that it was read back and passed on.
    std::uint32_t GetCurrentExposureTime_us() override {
        Log("GetCurrentExposureTime_us");
        return 1234;
    }
    double GetCurrentGainFactor() override {
        Log("GetCurrentGainFactor");
        return 2.5;
    }
    void SetSharpness(double v) override { Log("SetSharpness", v); }
    void SetScalingEnable(bool v) override { Log("SetScalingEnable", v); }
    // Enum values are cast before logging, so the log shows their numeric value, for example
    // "camera.SetAntiFlicker(1)".
    void SetAntiFlicker(AntiFlicker v) override { Log("SetAntiFlicker", static_cast<std::uint32_t>(v)); }
    void SetBrightness(double v) override { Log("SetBrightness", v); }
    void SetContrast(double v) override { Log("SetContrast", v); }
    void SetGamma(double v) override { Log("SetGamma", v); }
    void SetColorSpace(ColorSpace v) override { Log("SetColorSpace", static_cast<std::uint32_t>(v)); }
    void SetBalanceWhiteAuto(bool v) override { Log("SetBalanceWhiteAuto", v); }
    void SetBalanceRatioRed(double v) override { Log("SetBalanceRatioRed", v); }
    void SetBalanceRatioGreen(double v) override { Log("SetBalanceRatioGreen", v); }
    void SetBalanceRatioBlue(double v) override { Log("SetBalanceRatioBlue", v); }
    double GetCurrentBalanceRatioRed() override {
        Log("GetCurrentBalanceRatioRed");
        return 1.25;
    }
    double GetCurrentBalanceRatioGreen() override {
        Log("GetCurrentBalanceRatioGreen");
        return 1.5;
    }
    double GetCurrentBalanceRatioBlue() override {
        Log("GetCurrentBalanceRatioBlue");
        return 1.75;
    }
    void ConfigureTrigger(const TriggerConfig& c) override {
        // Logs the trigger fields in a fixed order, so expected strings in tests must list them in
        // that same order.
        Log("ConfigureTrigger", c.selector, c.enabled, c.source, c.sourceIndex, c.activation, c.delay_us);
    }
    void TriggerSoftware(TriggerSelector v) override { Log("TriggerSoftware", static_cast<std::uint32_t>(v)); }
    void ConfigurePeriodicSignal(const PeriodicSignalConfig& c) override {
        Log("ConfigurePeriodicSignal", c.index, c.delay_us, c.source, c.sourceIndex, c.activation);
    }
};

// Records the grabber-side geometry and format calls, which lets tests check their order against
// the camera calls.
class RecordingGrabber : public IStreamGrabber {
public:
    explicit RecordingGrabber(CallLog& log) : log_(log) {}
    std::string GetDevicePath() override {
        Log("GetDevicePath");
        // Returns a fixed path and logs the query like any other call.
        return "/dev/video3";
    }
    void SetWidth(std::uint32_t v) override { Log("SetWidth", v); }
    void SetHeight(std::uint32_t v) override { Log("SetHeight", v); }
    void SetOffsetX(std::uint32_t v) override { Log("SetOffsetX", v); }
    void SetOffsetY(std::uint32_t v) override { Log("SetOffsetY", v); }
    void SetPixelFormat(std::uint32_t v) override { Log("SetPixelFormat", v); }
    // The payload size is logged as a plain decimal number.
    void SetPayloadSize(std::size_t v) override { Log("SetPayloadSize", v); }

private:
    template <class... Args>
    void Log(const char* name, const Args&... args) {
        // Uses the same Call formatting as the camera fake, but with a "grabber." prefix, giving
        // entries such as "grabber.SetWidth(640)".
        log_.push_back("grabber." + Call(name, args...));
    }
    CallLog& log_;
};
