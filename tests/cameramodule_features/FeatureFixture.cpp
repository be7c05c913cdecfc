/*
 * Builds the harness the feature tests run on: a camera module talking through the simulated
 * microcontroller to FakeAp1302, a register file that plays the ISP. The ISP keeps its registers
 * as big-endian bytes over the whole 16-bit address space and logs every read and write as an
 * Access. Writes to ATOMIC, to SYS_START with bit 8 set, and to DMA_CTRL finish their handshake at
 * once; the DMA_CTRL case runs a sensor read or write against the `sensor` map. SetUp quietens
 * logging, builds the chain and clears the log so each test sees only its own traffic.
 */
#include "FeatureFixture.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "cameramodule/IspStartupValues.h"
#include "tests/cameramodule/CameraModuleTestAccess.h"

namespace features {
namespace {

// The control channel straight into the simulated microcontroller.
class MicrocontrollerBridge : public IMcmBridge {
public:
    // Keeps only a reference, so the Microcontroller must outlive the bridge.
    explicit MicrocontrollerBridge(simcam::Microcontroller& mcu) : mcu_(mcu) {}
    // Returns 0 whatever the write did; any failure can only reach the caller as an exception from
    // the Microcontroller.
    int write(std::uint16_t address, const std::uint8_t* data, std::size_t length) override {
        mcu_.Write(address, data, length);
        return 0;
    }
    void read(std::uint16_t address, std::uint8_t* data, std::size_t length) override {
        mcu_.Read(address, data, length);
    }
    // No-ops: the bridge adds no locking of its own.
    void lock() override {}
    void unlock() override {}

private:
    simcam::Microcontroller& mcu_;
};

// Folds the bytes most significant first, e.g. {0x02, 0x36} gives 0x0236; used for 2- and 4-byte
// registers.
std::uint32_t BigEndian(const std::uint8_t* data, std::size_t length) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i)
        value = value << 8 | data[i];
    return value;
}

// The DMA_CTRL commands that Dma() treats as a sensor read or write; any other command moves no
// data.
constexpr std::uint16_t kDmaSensorRead = 0x32;
constexpr std::uint16_t kDmaSensorWrite = 0x301;

}  // namespace

std::shared_ptr<IMcmBridge> MakeMicrocontrollerBridge(simcam::Microcontroller& mcu) {
    return std::make_shared<MicrocontrollerBridge>(mcu);
}

std::ostream& operator<<(std::ostream& os, const Access& a) {
    return os << a.op << " 0x" << std::hex << a.address << " = 0x" << a.value << std::dec;
}

// 0x10000 zero bytes cover every 16-bit address, so any register not set here reads 0.
FakeAp1302::FakeAp1302() : bytes_(0x10000, 0) {
    Set(kSysStart, 0x0200);   // stalled, no change in progress
    Set(kSensorSip, 0x0236);  // sensor data two bytes wide (bit 9)
}

std::uint32_t FakeAp1302::Get(std::uint16_t address, int bytes) const {
    return BigEndian(&bytes_[address], static_cast<std::size_t>(bytes));
}

// Splits the value most significant byte first, e.g. Set(0x60A0, 0x12345678, 4) stores 12 34 56 78
// at 0x60A0..0x60A3; the uint16 cast wraps the index at the top of the address space.
void FakeAp1302::Set(std::uint16_t address, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        bytes_[static_cast<std::uint16_t>(address + i)] = value >> (8 * (bytes - 1 - i)) & 0xFF;
}

// The check runs before any copy or log entry, so a failing read leaves `data` untouched and no
// trace in `accesses`; only the exact start address is matched.
void FakeAp1302::Read(std::uint16_t address, std::uint8_t* data, std::size_t length) {
    if (failingReads.count(address) != 0)
        throw std::runtime_error("simulated bus failure");
    for (std::size_t i = 0; i < length; ++i)
        data[i] = bytes_[static_cast<std::uint16_t>(address + i)];
    accesses.push_back({'r', address, BigEndian(data, length)});
}

// Stores and logs the bytes as written, then plays the ISP's reaction, so the log keeps what the
// module wrote while later reads see the finished handshake.
void FakeAp1302::Write(std::uint16_t address, const std::uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        bytes_[static_cast<std::uint16_t>(address + i)] = data[i];
    const std::uint32_t value = BigEndian(data, length);
    accesses.push_back({'w', address, value});
    // Clearing ATOMIC at once lets the module's wait find it done on its first poll.
    if (address == kAtomic) {
        Set(kAtomic, 0);  // the update is applied at once
    } else if (address == kSysStart && (value & 0x100) != 0) {
        // Flips the stall bit of the written value and clears the request bit, e.g. writing 0x0300
        // while stalled leaves 0x0000: streaming, no change in progress.
        Set(kSysStart, (value ^ 0x200) & ~0x100u);  // the stall state changes at once
    } else if (address == kDmaCtrl) {
        // The transfer runs first, then bits 0-2 are cleared so the next DMA_CTRL poll finds them
        // zero, e.g. 0x32 becomes 0x30.
        Dma(static_cast<std::uint16_t>(value));
        Set(kDmaCtrl, value & ~7u);
    }
}

// Width comes from DMA count: exactly 2 means two bytes, anything else one. Only the low 16 bits
// of the source or destination name the sensor register. The read result is left-aligned in DMA
// destination, e.g. 0xBEEF gives 0xBEEF0000 at two bytes and 0xEF000000 at one. An unknown sensor
// register reads 0, and operator[] adds it to the map.
void FakeAp1302::Dma(std::uint16_t command) {
    const bool twoBytes = Get(kDmaCount, 4) == 2;
    if (command == kDmaSensorRead) {
        const std::uint16_t value = sensor[static_cast<std::uint16_t>(Get(kDmaSrc, 4))];
        Set(kDmaDst, twoBytes ? std::uint32_t{value} << 16 : std::uint32_t{value & 0xFFu} << 24, 4);
    } else if (command == kDmaSensorWrite) {
        const auto reg = static_cast<std::uint16_t>(Get(kDmaDst, 4));
        const auto value = static_cast<std::uint16_t>(Get(kDmaSrc, 4));
        sensor[reg] = value;
        sensorWrites.emplace_back(reg, value);
    }
}

std::vector<Access> FakeAp1302::Writes() const {
    std::vector<Access> out;
    for (const Access& a : accesses)
        if (a.op == 'w')
            out.push_back(a);
    return out;
}

std::vector<std::uint32_t> FakeAp1302::WritesTo(std::uint16_t address) const {
    std::vector<std::uint32_t> out;
    for (const Access& a : accesses)
        if (a.op == 'w' && a.address == address)
            out.push_back(a.value);
    return out;
}

// Matches reads and writes by start address only, so a 4-byte access counts once, at its first
// address.
std::size_t FakeAp1302::AccessCount(std::uint16_t address) const {
    std::size_t n = 0;
    for (const Access& a : accesses)
        n += a.address == address ? 1 : 0;
    return n;
}

void FeatureTest::SetUp() {
    // Saved here and restored in TearDown, so one test's log settings never leak into the next.
    savedLog_ = GetMcmLogSettings();
    McmLogSettings quiet;
    quiet.syslogLevel = 0;
    quiet.consoleLevel = 2;
    quiet.kernelLevel = 0;
    quiet.flags = kMcmCatCameraModule;  // no register traffic
    SetMcmLogSettingsForTesting(quiet);

    mcu_ = std::make_unique<simcam::Microcontroller>(simcam::IdentityTexts{});
    // The raw pointer is taken before ownership moves into mcu_, and stays valid as long as mcu_
    // lives.
    auto isp = std::make_unique<FakeAp1302>();
    isp_ = isp.get();
    mcu_->SetIsp(std::move(isp));
    auto mcm = std::make_shared<McmDevice>(MakeMicrocontrollerBridge(*mcu_));
    mcm::CsiConfiguration csi;
    csi.LaneCount = 4;
    module_ = std::make_unique<CameraModuleAP1302>(mcm, csi);
    // What the ISP start-up leaves behind.
    SetPhysicalSize(model::kIspPhysicalWidth, model::kIspPhysicalHeight);
    // Empties the logs, so a test's expectations never include traffic from construction.
    Clear();
}

// Destroys the module first, while the microcontroller and the quiet log settings are still in
// place.
void FeatureTest::TearDown() {
    module_.reset();
    SetMcmLogSettingsForTesting(savedLog_);
}

// Keeps what follows the second "] ", e.g. "[t][cat] DEBUG: x" gives "DEBUG: x"; lines without
// that pattern are kept whole.
std::vector<std::string> FeatureTest::Lines(const std::string& captured) {
    // Console lines read "[time][category] text".
    std::vector<std::string> lines;
    std::istringstream in(captured);
    std::string line;
    while (std::getline(in, line)) {
        const auto end = line.find("] ", line.find("]") + 1);
        lines.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return lines;
}

void FeatureTest::SetPhysicalSize(std::uint32_t width, std::uint32_t height) {
    // Each accessor builds a short-lived test-access view over module_, so nothing is cached
    // between calls.
    CameraModuleAP1302TestAccess(*module_).SetPhysicalSize(width, height);
}
void FeatureTest::SetAcquisitionActive(bool active) {
    CameraModuleAP1302TestAccess(*module_).SetAcquisitionActive(active);
}
bool FeatureTest::TestPatternActive() {
    return CameraModuleAP1302TestAccess(*module_).TestPatternActive();
}
double FeatureTest::Gamma() {
    return CameraModuleAP1302TestAccess(*module_).Gamma();
}
double FeatureTest::GainFactor() {
    return CameraModuleAP1302TestAccess(*module_).GainFactor();
}
double FeatureTest::FrameRate() {
    return CameraModuleAP1302TestAccess(*module_).FrameRate();
}
double FeatureTest::StoredRatio(int colour) {
    return CameraModuleAP1302TestAccess(*module_).StoredRatio(colour);
}
bool FeatureTest::TriggerEnabled() {
    return CameraModuleAP1302TestAccess(*module_).TriggerEnabled();
}
std::uint32_t FeatureTest::TriggerSource() {
    return CameraModuleAP1302TestAccess(*module_).TriggerSource();
}
TriggerActivation FeatureTest::StoredTriggerActivation() {
    return CameraModuleAP1302TestAccess(*module_).StoredTriggerActivation();
}
double FeatureTest::PeriodicSignalDelay() {
    return CameraModuleAP1302TestAccess(*module_).PeriodicSignalDelay();
}
TriggerActivation FeatureTest::PeriodicSignalActivation() {
    return CameraModuleAP1302TestAccess(*module_).PeriodicSignalActivation();
}

// Scales by 2^fractionBits, rounds half away from zero and keeps the low 16 bits in two's
// complement, e.g. Raw16(2.0, 8) = 512 and Raw16(-0.25, 12) = 0xFC00.
std::uint32_t Raw16(double value, int fractionBits) {
    const double x = std::ldexp(value, fractionBits);
    const auto r = static_cast<std::int32_t>(x >= 0 ? x + 0.5 : x - 0.5);
    return static_cast<std::uint32_t>(r) & 0xFFFF;
}

}  // namespace features
