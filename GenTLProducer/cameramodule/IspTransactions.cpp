// Multi-step transactions with the ISP: atomic updates, the stall handshake and
// image-sensor register access through the ISP's DMA engine.
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "ap1302regs/Ap1302Registers.h"
#include "cameramodule/CameraModuleAP1302.h"
#include "cameramodule/IspWaitLimits.h"
#include "mcm/LogStream.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollInterval(10);
constexpr int kDmaPolls = 100;

constexpr int kAtomicOpen = 1;
constexpr int kAtomicCommitAcquiring = 3;
constexpr int kAtomicCommitIdle = 7;

constexpr int kDmaSensorRead = 0x32;
constexpr int kDmaSensorWrite = 0x301;
constexpr std::uint32_t kSensorDataWidthBit = 9;
constexpr std::uint16_t kSensorReg301A = 0x301A;
constexpr std::uint16_t kSensorBit2 = 0x4;

// Polls `busy` every 10 ms until it reports false. Once the ISP has stayed busy
// past the wait's limit, logs `warning` and fails the waiting operation with
// "<what> did not complete: <register> still busy after <limit> s": going on
// would act on an ISP that has not taken the previous change.
template <typename Busy>
void WaitWhileBusy(Busy busy, const char* warning, const char* what, const char* reg) {
    const std::chrono::nanoseconds limit = GetIspWaitLimits().ispIdle;
    const Clock::time_point start = Clock::now();
    while (busy()) {
        std::this_thread::sleep_for(kPollInterval);
        if (Clock::now() - start > limit) {
            MCM_LOG(kMcmCatGeneral, kMcmWarning) << "WARNING: " << warning;
            std::ostringstream text;
            text << what << " did not complete: " << reg << " still busy after "
                 << std::chrono::duration<double>(limit).count() << " s";
            throw std::runtime_error(text.str());
        }
    }
}

// The data width bit of PRIMARY_SENSOR_SIP (1: two-byte sensor data); a one-byte
// width is warned about on behalf of `caller`.
std::uint32_t SensorDataWidth(std::uint32_t sip, const char* caller) {
    const std::uint32_t w = (sip >> kSensorDataWidthBit) & 1u;
    if (w == 0) {
        MCM_LOG(kMcmCatGeneral, kMcmWarning)
            << "WARNING: " << caller << " Unexpected sensor data width of " << 1 << " byte. Expected: 2" << std::endl;
    }
    return w;
}

// Ends a sensor transfer with `failure` when the DMA engine did not become idle
// before (step 1) or after (step 2) the transfer.
void RequireDmaIdle(bool idle, const char* caller, std::uint16_t reg, int step, const char* failure) {
    if (!idle) {
        MCM_LOG(kMcmCatGeneral, kMcmError) << "ERROR: " << caller << "(0x" << std::hex << reg << ") Timeout " << step
                                           << ", waiting for DMA idle" << std::endl;
        throw std::runtime_error(failure);
    }
}

}  // namespace

void CameraModuleAP1302::WaitForAtomicIdle() {
    WaitWhileBusy([this] { return get_ATOMIC_bit0(m_ispSensor); },
                  "ISP is still waiting until all recorded data is written.\n", "ISP atomic update", "ATOMIC");
}

void CameraModuleAP1302::BeginAtomicUpdate() {
    WaitForAtomicIdle();
    set_ATOMIC(m_ispSensor, kAtomicOpen);
}

void CameraModuleAP1302::CommitAtomicUpdate() {
    set_ATOMIC(m_ispSensor, m_acquisitionActive ? kAtomicCommitAcquiring : kAtomicCommitIdle);
}

bool CameraModuleAP1302::IsStalled() {
    return get_SYS_START_bit9(m_ispSensor);
}

void CameraModuleAP1302::WaitForStallIdle() {
    WaitWhileBusy([this] { return get_SYS_START_bit8(m_ispSensor); }, "ISP is still processing stall.\n",
                  "ISP stall request", "SYS_START");
}

void CameraModuleAP1302::ToggleStallState() {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "ToggleStallState" << std::endl;
    if (get_SYS_START_bit8(m_ispSensor)) {
        MCM_LOG(kMcmCatGeneral, kMcmWarning) << "WARNING: "
                                             << "Toggling stall during active stall action.\n";
    }
    set_SYS_START_bit8(m_ispSensor, true);
}

bool CameraModuleAP1302::SetStall(bool stall) {
    WaitForStallIdle();
    if (IsStalled() == stall) {
        return false;
    }
    // The change is done once bit 8 reads 0 again, which the ISP may put off
    // until a frame boundary (a trigger that has not come yet): the next call
    // waits for it at its start, and fails when it never comes.
    ToggleStallState();
    return true;
}

bool CameraModuleAP1302::SetStreaming(bool on) {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "SetStreaming"
                                            << "(" << on << ")" << std::endl;
    return SetStall(!on);
}

bool CameraModuleAP1302::WaitForDmaIdle() {
    int mode = 0;
    for (int poll = 0; poll < kDmaPolls; ++poll) {
        mode = get_Dma_ctrl_MODE(m_ispSensor);
        if (mode == 0) {
            return true;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "WaitForDmaIdle"
                                            << " Timeout, ctrlMode=0x" << std::hex << mode << std::endl;
    return false;
}

std::uint16_t CameraModuleAP1302::ReadSensorReg(std::uint16_t reg) {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "ReadSensorReg"
                                            << "(0x" << std::hex << reg << ")" << std::endl;
    const auto sip = static_cast<std::uint32_t>(get_PRIMARY_SENSOR_SIP(m_ispSensor));
    const std::uint32_t w = SensorDataWidth(sip, "ReadSensorReg");
    RequireDmaIdle(WaitForDmaIdle(), "ReadSensorReg", reg, 1, "Cannot read sensor register");
    set_REG_60A8(m_ispSensor, 1u << w);
    set_REG_60A0(m_ispSensor, (sip << 16) | reg);
    set_REG_60A4(m_ispSensor, 0x60A4);
    set_DMA_CTRL(m_ispSensor, kDmaSensorRead);
    RequireDmaIdle(WaitForDmaIdle(), "ReadSensorReg", reg, 2, "Cannot read sensor register");
    const std::uint32_t word = get_REG_60A4(m_ispSensor);
    const auto value = static_cast<std::uint16_t>(word >> (w == 1 ? 16 : 24));
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "ReadSensorReg"
                                            << "(0x" << std::hex << reg << ") returns 0x" << value << std::endl;
    return value;
}

void CameraModuleAP1302::WriteSensorReg(std::uint16_t reg, std::uint16_t value) {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "WriteSensorReg"
                                            << "(0x" << std::hex << reg << ":0x" << value << ")" << std::endl;
    const auto sip = static_cast<std::uint32_t>(get_PRIMARY_SENSOR_SIP(m_ispSensor));
    const std::uint32_t w = SensorDataWidth(sip, "WriteSensorReg");
    RequireDmaIdle(WaitForDmaIdle(), "WriteSensorReg", reg, 1, "Cannot write sensor register");
    set_REG_60A8(m_ispSensor, 1u << w);
    set_REG_60A0(m_ispSensor, value);
    set_REG_60A4(m_ispSensor, (sip << 16) | reg);
    set_DMA_CTRL(m_ispSensor, kDmaSensorWrite);
    RequireDmaIdle(WaitForDmaIdle(), "WriteSensorReg", reg, 2, "Cannot write sensor register");
}

void CameraModuleAP1302::SetSensorRegisterBit2() {
    const std::uint16_t value = ReadSensorReg(kSensorReg301A);
    if ((value & kSensorBit2) == 0) {
        WriteSensorReg(kSensorReg301A, static_cast<std::uint16_t>(value | kSensorBit2));
    }
}

void CameraModuleAP1302::ClearSensorRegisterBit2() {
    const std::uint16_t value = ReadSensorReg(kSensorReg301A);
    if ((value & kSensorBit2) != 0) {
        WriteSensorReg(kSensorReg301A, static_cast<std::uint16_t>(value & ~kSensorBit2));
    }
}
