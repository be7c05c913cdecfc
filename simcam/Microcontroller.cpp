/*
 * Models the module's 64 KiB big-endian register space: transfers go byte by byte into space_,
 * except runs inside the three ISP windows, which Access hands to the ISP model. The constructor
 * lays out the GenCP bootstrap, the block and the section table through the Poke helpers, which
 * skip every check. Callers ask Refusal first and call Read or Write only when it returns 0. After
 * a Write, a 1 in the reset register resets the ISP and starts the recovery time in which Refusal
 * answers EIO.
 */
#include "simcam/Microcontroller.h"

#include <algorithm>
#include <cerrno>

#include "simcam/Ap1302Model.h"

namespace simcam {
namespace {

constexpr std::uint16_t kInterfaceVersion = 0;
constexpr std::uint16_t kMaxWrite = 20;
constexpr std::uint16_t kMaxRead = 24;
constexpr std::uint16_t kReset = 52;
constexpr std::uint16_t kFirmware = 80;
// The firmware text fills block offsets 80 to 315; the 32-bit section-table size at 316 ends at
// 320, where kSectionTable begins.
constexpr std::size_t kFirmwareSize = 236;
constexpr std::uint16_t kTableSize = 316;

struct Range {
    std::uint32_t start;
    std::uint32_t length;
};

using M = Microcontroller;

// What the module serves read-only: the identification registers and texts of the
// bootstrap map, and the microcontroller's block (version, limits, firmware
// version, section table) but for the reset register and the trigger section's
// read-write registers (offsets 6 to 27).
constexpr Range kReadOnly[] = {
    {0x0000, 0x0184},  // GenCP version, manufacturer to serial number
    {0x01C4, 0x001C},  // device capability, response time, manifest table, SBRM address
    {0x01F0, 0x0008},  // timestamp
    {0x01FC, 0x0008},  // timestamp increment
    {0x0208, 0x0008},  // protocol and implementation endianness
    {M::kBlock, kReset},
    {M::kBlock + kReset + 4, kTableSize + 4 - (kReset + 4)},
    {M::kSectionTable, M::kTriggerSection + 6 - M::kSectionTable},
    {M::kTriggerSection + 28, M::kSectionTable + M::kSectionTableSize - (M::kTriggerSection + 28)},
};

}  // namespace

// Only the first window shifts addresses: CCI 0x4000-0xDFFF reach device 0x0000-0x9FFF. The
// windows don't overlap, so Access finds at most one.
const Microcontroller::IspWindow Microcontroller::kIspWindows[3] = {
    {0x4000, 0xA000, 0x0000},
    {0xE000, 0x0100, 0xE000},
    {0xF000, 0x0100, 0xF000},
};

Microcontroller::Microcontroller(const IdentityTexts& identity)
    : space_(0x10000, 0), isp_(MakeAp1302Model(identity.modelName)) {
    // GenCP bootstrap registers.
    Poke32(0x0000, 0x00010002);  // GenCP version 1.2
    // Seven 64-byte fields lie back to back from 0x0004 to 0x01C3; a text of 64 characters or more
    // is cut with no NUL.
    PokeText(0x0004, identity.manufacturerName, 64);
    PokeText(0x0044, identity.modelName, 64);
    PokeText(0x0084, identity.familyName, 64);
    PokeText(0x00C4, identity.deviceVersion, 64);
    PokeText(0x0104, identity.manufacturerInfo, 64);
    PokeText(0x0144, identity.serialNumber, 64);
    PokeText(0x0184, identity.userDefinedName, 64);
    Poke32(0x01CC, 1000);  // maximum device response time, ms
    Poke64(0x01D8, kBlock);

    // The microcontroller's register block.
    SetInterfaceVersion(2, 1);
    SetTransferLimits(256, 256);
    SetFirmwareVersion("p=simcam/s=r/v=2.1/h=0");
    Poke32(kBlock + kTableSize, kSectionTableSize);

    // ISP on the I2C bus: {length, type 6, version 1.0, windows, slave, windows...}
    Poke16(kI2cSection + 0, 28);
    Poke16(kI2cSection + 2, 6);
    Poke16(kI2cSection + 4, 0x0100);
    Poke16(kI2cSection + 6, 3);
    Poke16(kI2cSection + 8, kIspSlaveAddress);
    for (int i = 0; i < 3; ++i) {
        const std::uint16_t e = kI2cSection + 10 + 6 * i;
        Poke16(e, kIspWindows[i].cciStart);
        Poke16(e + 2, kIspWindows[i].size);
        Poke16(e + 4, kIspWindows[i].deviceStart);
    }
    // Trigger section: header, then the trigger registers at offsets 6 to 29.
    Poke16(kTriggerSection + 0, 30);
    Poke16(kTriggerSection + 2, 7);
    Poke16(kTriggerSection + 4, 0x0100);
    // Memory section.
    Poke16(kMemorySection + 0, 10);
    Poke16(kMemorySection + 2, 0);
    Poke16(kMemorySection + 4, 0x0100);
    Poke16(kMemorySection + 6, kMemoryWindow);
    Poke16(kMemorySection + 8, kMemoryWindowSize);
}

// Exactly one of in and out is non-null and gives the direction. Bytes outside the windows move
// one at a time through space_; a run inside a window goes to the ISP in one call cut at the
// window's end. Example: address 0xDFFE, length 4 gives device 0x9FFE for 2 bytes, then device
// 0xE000 for 2 bytes.
void Microcontroller::Access(std::uint16_t address, std::uint8_t* in, const std::uint8_t* out, std::size_t length) {
    std::size_t i = 0;
    while (i < length) {
        const auto cci = static_cast<std::uint16_t>(address + i);
        const IspWindow* window = nullptr;
        for (const IspWindow& w : kIspWindows) {
            if (cci >= w.cciStart && cci - w.cciStart < w.size) {
                window = &w;
            }
        }
        if (window == nullptr) {
            if (in != nullptr) {
                in[i] = space_[cci];
            } else {
                space_[cci] = out[i];
            }
            ++i;
            continue;
        }
        const std::size_t n = std::min<std::size_t>(length - i, window->cciStart + window->size - cci);
        const auto device = static_cast<std::uint16_t>(window->deviceStart + (cci - window->cciStart));
        if (in != nullptr) {
            isp_->Read(device, in + i, n);
        } else {
            isp_->Write(device, out + i, n);
        }
        i += n;
    }
}

// Checked in this order, so during reset recovery every transfer reports EIO, even one that is
// also too long or read-only.
int Microcontroller::Refusal(bool write, std::uint16_t address, std::size_t length) const {
    if (std::chrono::steady_clock::now() < backFromReset_) {
        return EIO;
    }
    // The limit is read from the block at offsets 20 and 24, so a later SetTransferLimits or Poke
    // changes what is accepted.
    const std::uint32_t limit = Peek32(kBlock + (write ? kMaxWrite : kMaxRead));
    // The end is a size_t sum, so address 0xFFFE with length 4 reaches 0x10002 and is refused
    // instead of wrapping.
    if ((limit != 0 && length > limit) || address + length > space_.size()) {
        return EINVAL;
    }
    if (write) {
        for (const Range& r : kReadOnly) {
            // Half-open overlap: a 4-byte write at kBlock + 52, the reset register, misses the
            // range ending there and the one starting at kBlock + 56; a 5-byte write there fails
            // with EACCES.
            if (address < r.start + r.length && r.start < address + length) {
                return EACCES;
            }
        }
    }
    return 0;
}

void Microcontroller::Read(std::uint16_t address, std::uint8_t* data, std::size_t length) {
    Access(address, data, nullptr, length);
}

void Microcontroller::Write(std::uint16_t address, const std::uint8_t* data, std::size_t length) {
    Access(address, nullptr, data, length);
    // Tested after every Write, not only writes to this register, so a 1 placed by Poke fires on
    // the next Write; clearing it stops each later write from resetting again.
    if (Peek32(kBlock + kReset) == 1) {
        ++resetCount_;
        Poke32(kBlock + kReset, 0);
        isp_->Reset();
        backFromReset_ = std::chrono::steady_clock::now() + resetRecovery_;
    }
}

// Writes space_ directly, past the windows, the read-only map and the reset check; addresses wrap
// at 0xFFFF.
void Microcontroller::Poke(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        space_[static_cast<std::uint16_t>(address + i)] = bytes[i];
    }
}

void Microcontroller::Poke16(std::uint16_t address, std::uint16_t value) {
    Poke(address, {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void Microcontroller::Poke32(std::uint16_t address, std::uint32_t value) {
    Poke16(address, static_cast<std::uint16_t>(value >> 16));
    Poke16(address + 2, static_cast<std::uint16_t>(value));
}

void Microcontroller::Poke64(std::uint16_t address, std::uint64_t value) {
    Poke32(address, static_cast<std::uint32_t>(value >> 32));
    Poke32(address + 4, static_cast<std::uint32_t>(value));
}

void Microcontroller::PokeText(std::uint16_t address, const std::string& text, std::size_t field) {
    // The whole field is written: shorter texts are zero-padded, longer ones cut at field bytes.
    std::vector<std::uint8_t> bytes(field, 0);
    std::copy_n(text.begin(), std::min(text.size(), field), bytes.begin());
    Poke(address, bytes);
}

std::vector<std::uint8_t> Microcontroller::Peek(std::uint16_t address, std::size_t length) const {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = space_[static_cast<std::uint16_t>(address + i)];
    }
    return bytes;
}

std::uint32_t Microcontroller::Peek32(std::uint16_t address) const {
    std::uint32_t value = 0;
    for (std::uint8_t b : Peek(address, 4)) {
        value = (value << 8) | b;
    }
    return value;
}

void Microcontroller::SetInterfaceVersion(std::uint16_t major, std::uint16_t minor) {
    Poke32(kBlock + kInterfaceVersion, static_cast<std::uint32_t>(major) << 16 | minor);
}

void Microcontroller::SetTransferLimits(std::uint32_t maxWrite, std::uint32_t maxRead) {
    Poke32(kBlock + kMaxWrite, maxWrite);
    Poke32(kBlock + kMaxRead, maxRead);
}

void Microcontroller::SetFirmwareVersion(const std::string& text) {
    PokeText(kBlock + kFirmware, text, kFirmwareSize);
}

}  // namespace simcam
