// A register model built on the real RuntimeMCM over a camera module and a
// stream grabber that record every call, in order, into one log
// ("camera.SetWidth(640)", "grabber.SetPayloadSize(...)"), with the module's
// bootstrap registers in a plain 64 KiB register space.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/ICameraModule.h"
#include "camera/ICtrlRegisterHandler.h"
#include "camera/RuntimeMCM.h"
#include "camera/regmodel/RegisterModel.h"
#include "mcm/IMcmBridge.h"
#include "v4lx/IStreamGrabber.h"

using CallLog = std::vector<std::string>;

// Doubles print with up to 13 significant digits, so 255.8 reads "255.8" and
// 7.999755859375 reads in full.
std::string Num(double value);
// Integer overloads print exactly through to_string instead of going through the %.13g double
// form.
inline std::string Num(unsigned int value) {
    return std::to_string(value);
}
inline std::string Num(unsigned long value) {
    return std::to_string(value);
}
// Booleans log as "1" or "0".
inline std::string Num(bool value) {
    return value ? "1" : "0";
}
std::string Hex(std::uint32_t value);

// The module microcontroller's bootstrap register space (big-endian values).
struct BootstrapSpace : IMcmBridge {
    // 64 KiB of zeros, indexed directly by the 16-bit bus address.
    std::vector<std::uint8_t> space = std::vector<std::uint8_t>(0x10000, 0);
    // Optional. When set, write() appends to it; read() and the Put and Get helpers never log.
    CallLog* log = nullptr;

    int write(std::uint16_t address, const std::uint8_t* data, std::size_t length) override;
    void read(std::uint16_t address, std::uint8_t* data, std::size_t length) override;
    // Locking does nothing; there is a single caller.
    void lock() override {}
    void unlock() override {}

    // These seed and inspect the space directly, bypassing write(), so test setup does not show up
    // in the log.
    void Put32(std::uint16_t address, std::uint32_t value);
    void Put64(std::uint16_t address, std::uint64_t value);
    void PutText(std::uint16_t address, const std::string& text);
    std::uint64_t Get64(std::uint16_t address) const;
    std::uint32_t Get32(std::uint16_t address) const;
};

class FakeCamera : public ICameraModule {
public:
    // Keeps a reference to log, which must outlive the camera; ModelFixture declares log first for
    // this.
    FakeCamera(CallLog& log, std::shared_ptr<BootstrapSpace> bootstrap) : log_(log), bootstrap_(std::move(bootstrap)) {}

    void Initialize() override { Log("Initialize"); }
    BusDevice GetAbrmDevice() override;
    std::string GetMcmFirmwareVersion() override;
    void SetWidth(std::uint32_t v) override { Log("SetWidth", Num(v)); }
    void SetHeight(std::uint32_t v) override { Log("SetHeight", Num(v)); }
    void SetOffsetX(std::uint32_t v) override { Log("SetOffsetX", Num(v)); }
    void SetOffsetY(std::uint32_t v) override { Log("SetOffsetY", Num(v)); }
    // Pixel formats are logged in hex, for example "camera.SetPixelFormat(0x01080001)".
    void SetPixelFormat(std::uint32_t v) override { Log("SetPixelFormat", Hex(v)); }
    void SetExposureAuto(bool v) override { Log("SetExposureAuto", Num(v)); }
    void SetExposureTime_us(std::uint32_t v) override;
    std::uint32_t GetCurrentExposureTime_us() override;
    void SetGainAuto(bool v) override { Log("SetGainAuto", Num(v)); }
    void SetGainFactor(double v) override { Log("SetGainFactor", Num(v)); }
    double GetCurrentGainFactor() override;
    void SetSharpness(double v) override { Log("SetSharpness", Num(v)); }
    void SetTestPattern(std::uint32_t v) override { Log("SetTestPattern", Num(v)); }
    void SetAcquisitionFrameRate(double v) override { Log("SetAcquisitionFrameRate", Num(v)); }
    void SetAcquisitionFrameRateEnable(bool v) override { Log("SetAcquisitionFrameRateEnable", Num(v)); }
    void SetScalingEnable(bool v) override { Log("SetScalingEnable", Num(v)); }
    // Enum arguments are logged as their underlying number.
    void SetAntiFlicker(AntiFlicker v) override { Log("SetAntiFlicker", Num(static_cast<std::uint32_t>(v))); }
    void SetBrightness(double v) override { Log("SetBrightness", Num(v)); }
    void SetContrast(double v) override { Log("SetContrast", Num(v)); }
    void SetGamma(double v) override { Log("SetGamma", Num(v)); }
    void SetColorSpace(ColorSpace v) override { Log("SetColorSpace", Num(static_cast<std::uint32_t>(v))); }
    void SetBalanceWhiteAuto(bool v) override { Log("SetBalanceWhiteAuto", Num(v)); }
    void SetBalanceRatioRed(double v) override { Log("SetBalanceRatioRed", Num(v)); }
    void SetBalanceRatioGreen(double v) override { Log("SetBalanceRatioGreen", Num(v)); }
    void SetBalanceRatioBlue(double v) override { Log("SetBalanceRatioBlue", Num(v)); }
    double GetCurrentBalanceRatioRed() override;
    double GetCurrentBalanceRatioGreen() override;
    double GetCurrentBalanceRatioBlue() override;
    // Logged as ConfigureTrigger(selector,enabled,source,activation,delay_us) in
    // the camera module's values (source 0 is the I/O line).
    void ConfigureTrigger(const TriggerConfig& c) override;
    void TriggerSoftware(TriggerSelector v) override { Log("TriggerSoftware", Num(static_cast<std::uint32_t>(v))); }
    // Logged as ConfigurePeriodicSignal(index,source,activation,delay_us).
    void ConfigurePeriodicSignal(const PeriodicSignalConfig& c) override;
    bool AcquisitionStart() override;
    void AcquisitionStop() override;
    void DeviceReset() override { Log("DeviceReset"); }
    void RegisterCallback(IModuleEvent*) override { Log("RegisterCallback"); }
    void UnregisterCallback() override { Log("UnregisterCallback"); }

    // What the auto functions report.
    std::uint32_t currentExposure = 1234;
    double currentGain = 1.0;
    double currentRatio[3] = {1.0, 1.0, 1.0};
    // Names of operations that throw std::runtime_error.
    std::vector<std::string> failing;

private:
    // With no arguments, a call logs as "camera.Initialize()".
    void Log(const std::string& name, const std::string& args = "");

    CallLog& log_;
    // Shared with the fixture, so the bus device made in GetAbrmDevice and the test see the same
    // bytes.
    std::shared_ptr<BootstrapSpace> bootstrap_;
};

class FakeGrabber : public IStreamGrabber {
public:
    explicit FakeGrabber(CallLog& log) : log_(log) {}
    std::string GetDevicePath() override {
        log_.push_back("grabber.GetDevicePath()");
        // Always returns the same fixed path, and each call is logged.
        return "/dev/video3";
    }
    void SetWidth(std::uint32_t v) override { log_.push_back("grabber.SetWidth(" + Num(v) + ")"); }
    void SetHeight(std::uint32_t v) override { log_.push_back("grabber.SetHeight(" + Num(v) + ")"); }
    void SetOffsetX(std::uint32_t v) override { log_.push_back("grabber.SetOffsetX(" + Num(v) + ")"); }
    void SetOffsetY(std::uint32_t v) override { log_.push_back("grabber.SetOffsetY(" + Num(v) + ")"); }
    void SetPixelFormat(std::uint32_t v) override { log_.push_back("grabber.SetPixelFormat(" + Hex(v) + ")"); }
    void SetPayloadSize(std::size_t v) override { log_.push_back("grabber.SetPayloadSize(" + Num(v) + ")"); }

private:
    CallLog& log_;
};

// The remote-device port's side: records the root map it is given.
struct FakePort : ICtrlRegisterHandler {
    explicit FakePort(CallLog& log) : log(log) {}
    void SetRootRegister(IRegister* r) override {
        log.push_back("port.SetRootRegister()");
        // Stores the pointer without taking ownership, so it stays valid only as long as the model
        // that installed it.
        root = r;
    }
    CallLog& log;
    IRegister* root = nullptr;
};

// Board identification files in a scratch directory (none: a generic board).
class Board {
public:
    // The default is a generic board with no identification files.
    explicit Board(bool jetson = false);
    ~Board();
    BoardFiles files;

private:
    std::string dir_;
};

// Opens a model as the remote-device port does and gives register access
// through the installed root map. The log starts empty after the opening.
class ModelFixture {
public:
    // Opening happens in the constructor, so a test starts with a model already initialised and an
    // empty log.
    explicit ModelFixture(bool jetson = false);
    ~ModelFixture();

    std::uint32_t Read32(std::uint32_t address);
    std::uint16_t Write32(std::uint32_t address, std::uint32_t value);
    std::string ReadText(std::uint32_t address, std::uint32_t length);
    // Writes and expects success.
    void Set(std::uint32_t address, std::uint32_t value);
    // The log since the last call, cleared.
    CallLog Take();

    // Declaration order matters. log and bootstrap come before the fakes that bind to them, and
    // board comes before runtime, which is built from board.files. model comes after runtime,
    // which it points to, so model is destroyed first.
    CallLog log;
    std::shared_ptr<BootstrapSpace> bootstrap = std::make_shared<BootstrapSpace>();
    FakeCamera camera{log, bootstrap};
    FakeGrabber grabber{log};
    FakePort port{log};
    Board board;
    RuntimeMCM runtime;
    std::unique_ptr<RegisterModel> model;
    CallLog openLog;  // the calls made while the model was built and initialised

    // Can be called again to rebuild the model from scratch; this replaces openLog and empties
    // log.
    void Open();
    // Throws std::logic_error while no model has installed a root map.
    IRegister& Root();
};

// Value addresses of the feature registers (the node address plus its header).
namespace reg {
constexpr std::uint32_t Numeric(std::uint32_t node) {
    // Numeric node headers are 12 bytes: kExposureTime = 0x10000584 + 12 = 0x10000590.
    return node + 12;
}
constexpr std::uint32_t Enum(std::uint32_t node) {
    // Enum node headers are 128 bytes: kPixelFormat = 0x1000047C + 0x80 = 0x100004FC.
    return node + 128;
}
constexpr std::uint32_t kPixelFormat = Enum(0x1000047C);
constexpr std::uint32_t kExposureAuto = Enum(0x10000500);
constexpr std::uint32_t kExposureTime = Numeric(0x10000584);
constexpr std::uint32_t kGain = Numeric(0x10000594);
constexpr std::uint32_t kGainAuto = Enum(0x100005A4);
constexpr std::uint32_t kTestPattern = Enum(0x10000628);
constexpr std::uint32_t kFrameRate = Numeric(0x100006AC);
// Used as given, with no header offset.
constexpr std::uint32_t kFrameRateEnable = 0x100006BC;
constexpr std::uint32_t kSharpness = Numeric(0x100006C0);
constexpr std::uint32_t kScalingEnable = 0x100006D0;
constexpr std::uint32_t kBrightness = Numeric(0x100006D4);
constexpr std::uint32_t kContrastMode = Enum(0x100006E4);
constexpr std::uint32_t kContrast = Numeric(0x10000768);
constexpr std::uint32_t kColorSpace = Enum(0x10000778);
constexpr std::uint32_t kGamma = Numeric(0x100007FC);
constexpr std::uint32_t kBalanceWhiteAuto = Enum(0x1000080C);
constexpr std::uint32_t kRatioRed = Numeric(0x10000890);
constexpr std::uint32_t kRatioGreen = Numeric(0x100008A0);
constexpr std::uint32_t kRatioBlue = Numeric(0x100008B0);
constexpr std::uint32_t kWidth = Numeric(0x100008C0);
constexpr std::uint32_t kHeight = Numeric(0x100008D0);
constexpr std::uint32_t kOffsetX = Numeric(0x100008E0);
constexpr std::uint32_t kOffsetY = Numeric(0x100008F0);
constexpr std::uint32_t kAutoFunctionProfile = Enum(0x10000900);
constexpr std::uint32_t kExposureMode = Enum(0x10000984);
constexpr std::uint32_t kTlParamsLocked = Numeric(0x10000EAC);
// Trigger rows in address order; FrameStart is row 4.
constexpr std::uint32_t TriggerMode(int row) {
    // Rows are 0x84 bytes apart, so FrameStart (row 4) is Enum(0x10000A08 + 0x210) = 0x10000C98.
    return Enum(0x10000A08 + 0x84 * row);
}
constexpr std::uint32_t TriggerSource(int row) {
    // Rows are 0x108 bytes apart, so row 4 is Enum(0x10000EBC + 0x420) = 0x1000135C.
    return Enum(0x10000EBC + 0x108 * row);
}
constexpr std::uint32_t TriggerActivation(int row) {
    return Enum(0x10000F40 + 0x108 * row);
}
constexpr int kFrameStart = 4;
constexpr std::uint32_t kNumericWithoutFeature = Numeric(0x10001804);
constexpr std::uint32_t kPeriodicDelay = Numeric(0x10001814);
constexpr std::uint32_t kPeriodicSource = Enum(0x10001824);
constexpr std::uint32_t kPeriodicActivation = Enum(0x100018A8);
constexpr std::uint32_t kStreamingStart = 0x1000192C;
constexpr std::uint32_t kStreamingEnd = 0x10001930;
constexpr std::uint32_t kAcquisitionStart = 0x10001934;
constexpr std::uint32_t kAcquisitionStop = 0x10001938;
constexpr std::uint32_t kAcquisitionAbort = 0x1000193C;
constexpr std::uint32_t kCenterX = 0x1000195C;
constexpr std::uint32_t kCenterY = 0x10001960;
constexpr std::uint32_t kDeviceReset = 0xFFFFFFF0;

// Values written to kPixelFormat; SetPixelFormat logs them through Hex, for example "0x0210001F".
constexpr std::uint32_t kUyvy = 0x0210001F;
constexpr std::uint32_t kMono8 = 0x01080001;
}  // namespace reg
