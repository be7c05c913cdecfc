#include "simcam/Ap1302Model.h"

#include <algorithm>
#include <utility>

namespace simcam {
namespace {

using R = Ap1302Registers;

constexpr std::uint16_t kStageRunning = 0xFFFF;
constexpr std::uint16_t kStallRequest = 1u << 8;
constexpr std::uint16_t kStalled = 1u << 9;
constexpr std::uint16_t kAtomicBusy = 1u << 0;
constexpr std::uint16_t kAtomicOpen = 1;
constexpr std::uint16_t kDmaModeBits = 0x7;
constexpr std::uint16_t kDmaSensorRead = 0x32;
constexpr std::uint16_t kDmaSensorWrite = 0x301;
constexpr std::uint16_t kAwbModeAuto = 0x000F;
constexpr std::uint16_t kSensorReg301A = 0x301A;
constexpr std::uint16_t kSensorReg301AValue = 0x0218;

bool Covers(std::uint16_t address, std::size_t length, std::uint16_t reg) {
    return address <= reg && static_cast<std::size_t>(reg - address) + 2 <= length;
}

}  // namespace

Ap1302Model::Ap1302Model(const std::string& cameraModel) : cameraModel_(cameraModel), bytes_(0x10000, 0) {
    PowerOn();
}

void Ap1302Model::PowerOn() {
    std::fill(bytes_.begin(), bytes_.end(), 0);
    Poke16(R::kChipVersion, kChipVersionValue);
    Poke16(R::kManufacturerId, kManufacturerIdValue);
    const bool plomvex = cameraModel_ == "Plomvex";
    const std::uint16_t width = plomvex ? 4208 : 2600;
    const std::uint16_t height = plomvex ? 3120 : 1952;
    Poke16(R::kSensorWidthPhy, width);
    Poke16(R::kSensorHeightPhy, height);
    Poke16(R::kSensorWidth, width);
    Poke16(R::kSensorHeight, height);
    Poke16(R::kPrimarySensorSip, kSensorSipValue);
    Poke16(R::kSensorSelect, 1);  // the primary sensor feeds the output
    Poke16(R::kAwbCtrl, kAwbModeAuto);
    sensorRegisters = {{kSensorReg301A, kSensorReg301AValue}};
    bootdataSum_ = 0;
    bootdataBytes_ = 0;
    stageWrites_.clear();
    atomicBusy_ = 0;
    stallBusy_ = 0;
    dmaBusy_ = 0;
}

void Ap1302Model::Reset() {
    ++resetCount_;
    PowerOn();
}

void Ap1302Model::Read(std::uint16_t address, std::uint8_t* data, std::size_t length) {
    if (Covers(address, length, R::kAtomic)) {
        std::uint16_t value = Peek16(R::kAtomic) & ~kAtomicBusy;
        if (atomicBusy_ > 0) {
            --atomicBusy_;
            value |= kAtomicBusy;
        }
        Poke16(R::kAtomic, value);
    }
    if (Covers(address, length, R::kSysStart)) {
        if (stallBusy_ > 0) {
            --stallBusy_;
        } else if ((Peek16(R::kSysStart) & kStallRequest) != 0) {
            Poke16(R::kSysStart, (Peek16(R::kSysStart) ^ kStalled) & ~kStallRequest);
        }
    }
    if (Covers(address, length, R::kDmaCtrl)) {
        if (dmaBusy_ > 0) {
            --dmaBusy_;
        } else if (!faults.dmaStuck) {
            Poke16(R::kDmaCtrl, Peek16(R::kDmaCtrl) & ~kDmaModeBits);
        }
    }
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = bytes_[static_cast<std::uint16_t>(address + i)];
    }
}

void Ap1302Model::Write(std::uint16_t address, const std::uint8_t* data, std::size_t length) {
    const std::uint16_t previousStage = Peek16(R::kBootdataStage);
    const bool bootdata = address >= R::kBootdataWindow && address < R::kBootdataWindow + R::kBootdataWindowSize;
    for (std::size_t i = 0; i < length; ++i) {
        const auto at = static_cast<std::uint16_t>(address + i);
        bytes_[at] = data[i];
        if (bootdata) {
            bootdataSum_ += (at % 2 == 0) ? data[i] << 8 : data[i];
        }
    }
    if (bootdata) {
        bootdataBytes_ += length;
        return;
    }
    writes_.push_back(IspWriteRecord{address, std::vector<std::uint8_t>(data, data + length)});
    for (std::uint16_t reg : {R::kBootdataStage, R::kBootdataChecksum, R::kSysStart, R::kAtomic, R::kDmaCtrl}) {
        if (Covers(address, length, reg)) {
            AfterWrite16(reg, reg == R::kBootdataStage ? previousStage : 0);
        }
    }
}

void Ap1302Model::AfterWrite16(std::uint16_t address, std::uint16_t previous) {
    const std::uint16_t value = Peek16(address);
    switch (address) {
        case R::kBootdataStage:
            stageWrites_.emplace_back(value, bootdataBytes_);
            if (faults.stageNoEcho) {
                Poke16(R::kBootdataStage, previous);
            } else if (value == kStageRunning) {
                Poke16(R::kFwId, kRunningFwId);
                Poke16(R::kBootdataChecksum, static_cast<std::uint16_t>(bootdataSum_) ^ faults.checksumXor);
            }
            break;
        case R::kBootdataChecksum:
            if (value == 0) {
                bootdataSum_ = 0;
                bootdataBytes_ = 0;
                stageWrites_.clear();
            }
            break;
        case R::kSysStart:
            if ((value & kStallRequest) != 0) {
                stallBusy_ = faults.stallBusyReads;
                if (stallBusy_ == 0) {
                    Poke16(R::kSysStart, (value ^ kStalled) & ~kStallRequest);
                }
            }
            break;
        case R::kAtomic:
            atomicBusy_ = value == kAtomicOpen ? 0 : faults.atomicBusyReads;
            break;
        case R::kDmaCtrl:
            RunDma(value);
            dmaBusy_ = faults.dmaBusyReads;
            break;
        default:
            break;
    }
}

void Ap1302Model::RunDma(std::uint16_t command) {
    const bool twoBytes = Peek32(R::kDmaSize) == 2;
    if (command == kDmaSensorRead) {
        const auto reg = static_cast<std::uint16_t>(Peek32(R::kDmaSource));
        const std::uint16_t value = sensorRegisters[reg];
        Poke32(R::kDmaDestination, twoBytes ? std::uint32_t{value} << 16 : std::uint32_t{value & 0xFFu} << 24);
    } else if (command == kDmaSensorWrite) {
        const auto reg = static_cast<std::uint16_t>(Peek32(R::kDmaDestination));
        const std::uint32_t value = Peek32(R::kDmaSource);
        sensorRegisters[reg] = static_cast<std::uint16_t>(twoBytes ? value & 0xFFFFu : value & 0xFFu);
    }
}

void Ap1302Model::StartFirmware(std::uint16_t checksum) {
    Poke16(R::kFwId, kRunningFwId);
    Poke16(R::kBootdataStage, kStageRunning);
    Poke16(R::kBootdataChecksum, checksum);
}

std::uint16_t Ap1302Model::Peek16(std::uint16_t address) const {
    return static_cast<std::uint16_t>(bytes_[address] << 8 | bytes_[static_cast<std::uint16_t>(address + 1)]);
}

std::uint32_t Ap1302Model::Peek32(std::uint16_t address) const {
    return std::uint32_t{Peek16(address)} << 16 | Peek16(static_cast<std::uint16_t>(address + 2));
}

void Ap1302Model::Poke16(std::uint16_t address, std::uint16_t value) {
    bytes_[address] = static_cast<std::uint8_t>(value >> 8);
    bytes_[static_cast<std::uint16_t>(address + 1)] = static_cast<std::uint8_t>(value);
}

void Ap1302Model::Poke32(std::uint16_t address, std::uint32_t value) {
    Poke16(address, static_cast<std::uint16_t>(value >> 16));
    Poke16(static_cast<std::uint16_t>(address + 2), static_cast<std::uint16_t>(value));
}

std::unique_ptr<IspModel> MakeAp1302Model(const std::string& cameraModel) {
    return std::make_unique<Ap1302Model>(cameraModel);
}

}  // namespace simcam
