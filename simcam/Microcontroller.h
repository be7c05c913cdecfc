// The simulated module microcontroller: a 16-bit, big-endian register (CCI) space
// with the GenCP bootstrap registers at 0, the microcontroller's register block at
// the address held in 0x1D8, a section table (ISP I2C device 0x3C, trigger,
// memory) and the ISP behind its windows (the simulated AP1302 by default). Not
// thread-safe: the owning Node's mutex guards it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simcam/IspModel.h"

namespace simcam {

struct IdentityTexts {
    std::string manufacturerName = "Trelk";
    std::string modelName = "Brixmo";
    std::string familyName = "XOLM";
    std::string deviceVersion = "1.0";
    std::string manufacturerInfo = "Simulated camera module";
    std::string serialNumber = "SIM00001";
    std::string userDefinedName;
};

class Microcontroller {
public:
    // CCI layout of the default module.
    static constexpr std::uint16_t kBlock = 0x1000;  // value of the SBRM address register 0x1D8
    static constexpr std::uint16_t kSectionTable = kBlock + 320;
    static constexpr std::uint16_t kI2cSection = kSectionTable;            // 3 windows, slave 0x3C
    static constexpr std::uint16_t kTriggerSection = kI2cSection + 28;     // 30 bytes
    static constexpr std::uint16_t kMemorySection = kTriggerSection + 30;  // window below
    static constexpr std::uint16_t kSectionTableSize = 28 + 30 + 10;
    static constexpr std::uint16_t kMemoryWindow = 0x2000;
    static constexpr std::uint16_t kMemoryWindowSize = 0x1000;
    static constexpr std::uint16_t kIspSlaveAddress = 0x3C;

    struct IspWindow {
        std::uint16_t cciStart;
        std::uint16_t size;
        std::uint16_t deviceStart;
    };
    // ISP device 0x0000-0x9FFF, 0xE000-0xE0FF and 0xF000-0xF0FF.
    static const IspWindow kIspWindows[3];

    explicit Microcontroller(const IdentityTexts& identity);

    // Whether the microcontroller takes a transfer from the driver: 0, or the errno
    // the driver's request fails with. Refused are every transfer while the
    // microcontroller comes back from a reset (EIO: it does not answer on its bus),
    // transfers longer than the advertised limit of their direction (a limit of 0:
    // none) or running past the end of the register space (EINVAL), and writes
    // touching a read-only register or text (EACCES); a refused transfer changes
    // nothing.
    int Refusal(bool write, std::uint16_t address, std::size_t length) const;

    // A transfer the microcontroller took; ranges behind the ISP windows reach the ISP.
    void Read(std::uint16_t address, std::uint8_t* data, std::size_t length);
    void Write(std::uint16_t address, const std::uint8_t* data, std::size_t length);

    // Raw access to the register space for tests (no ISP routing, no side effects).
    void Poke(std::uint16_t address, const std::vector<std::uint8_t>& bytes);
    void Poke16(std::uint16_t address, std::uint16_t value);
    void Poke32(std::uint16_t address, std::uint32_t value);
    void Poke64(std::uint16_t address, std::uint64_t value);
    void PokeText(std::uint16_t address, const std::string& text, std::size_t field);
    std::vector<std::uint8_t> Peek(std::uint16_t address, std::size_t length) const;
    std::uint32_t Peek32(std::uint16_t address) const;

    // Knobs on the block (written into the register space).
    void SetInterfaceVersion(std::uint16_t major, std::uint16_t minor);
    void SetTransferLimits(std::uint32_t maxWrite, std::uint32_t maxRead);
    void SetFirmwareVersion(const std::string& text);
    // Time the microcontroller takes to come back from a reset (0 at first: at once).
    void SetResetRecovery(std::chrono::steady_clock::duration recovery) { resetRecovery_ = recovery; }

    IspModel& Isp() { return *isp_; }
    void SetIsp(std::unique_ptr<IspModel> isp) { isp_ = std::move(isp); }

    // Times 1 was written to the reset register.
    int ResetCount() const { return resetCount_; }

private:
    void Access(std::uint16_t address, std::uint8_t* in, const std::uint8_t* out, std::size_t length);

    std::vector<std::uint8_t> space_;
    std::unique_ptr<IspModel> isp_;
    int resetCount_ = 0;
    std::chrono::steady_clock::duration resetRecovery_{0};
    std::chrono::steady_clock::time_point backFromReset_;  // transfers are refused until then
};

}  // namespace simcam
