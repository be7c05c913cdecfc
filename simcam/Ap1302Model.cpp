/*
 * Simulates the ISP as a 64 KiB big-endian register file in which Read and Write first apply the
 * side effects of the registers the model interprets and then copy the bytes. Writes to the
 * bootdata window only feed the upload's CRC and byte count. Other writes are stored byte by byte,
 * with the atomic range buffered, and then AfterWrite16 dispatches on each interpreted register
 * the write fully covers. Those registers drive the boot-stage state machine, which checks the PLL
 * registers against the table, and also the checksum seed, the stall handshake, atomic commits and
 * DMA access to sensorRegisters. Stall changes settle lazily against clock(), and PowerOn restores
 * all of this state.
 */
#include "simcam/Ap1302Model.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include <boost/crc.hpp>

#include "GenTLProducer/cameramodule/CsiPllTable.h"

namespace simcam {
namespace {

using R = Ap1302Registers;

constexpr std::uint16_t kStageRunning = 0xFFFF;
constexpr std::uint16_t kAtomicBusy = 1u << 0;
constexpr std::uint16_t kAtomicOpen = 1;
// Mode bits of DMA_CTRL, which a read clears once the command counts as finished.
constexpr std::uint16_t kDmaModeBits = 0x7;
// The only two commands RunDma carries out; any other value still starts the dmaBusy_ countdown.
constexpr std::uint16_t kDmaSensorRead = 0x32;
constexpr std::uint16_t kDmaSensorWrite = 0x301;
constexpr std::uint16_t kAwbModeAuto = 0x000F;
constexpr std::uint16_t kSensorReg301A = 0x301A;
constexpr std::uint16_t kSensorReg301AValue = 0x0218;

constexpr std::uint16_t kStagePll = 1;
constexpr std::uint16_t kStageRest = 2;
constexpr std::uint32_t kRefClock48Mhz = 0x300000;  // 48.0 in 16.16 fixed point
constexpr std::uint32_t kDivSpiWritten = 124;       // divider 62 in bits 7-1
constexpr std::size_t kPllRegisterCount = std::size(Ap1302Registers::kPllRegisters);
// One bit per PLL register: with 12 registers the mask is (1 << 12) - 1 = 0xFFF.
constexpr unsigned kAllPllRegisters = (1u << kPllRegisterCount) - 1;
// The table's keys are its rates rounded to 1 kbit/s: a link whose rate lies
// within that rounding below a key runs at the key's record.
constexpr double kKeyRoundingMbps = 0.001;

// The CSI PLL table as the ISP firmware release defines it: the same generated
// records the product's table holds.
const CsiPllSetting kPllRecords[] = {
#include "CsiPllRecords.inc"
};

// True only when both bytes of the 16-bit register at reg lie inside [address, address + length).
// For example, address 0x6000 with length 0x1C covers 0x601A (0x1A + 2 = 0x1C), but length 0x1B
// does not. A write touching one byte of a register therefore triggers nothing. The address <= reg
// test runs first, so the subtraction never goes negative.
bool Covers(std::uint16_t address, std::size_t length, std::uint16_t reg) {
    return address <= reg && static_cast<std::size_t>(reg - address) + 2 <= length;
}

// Half-open range 0x2004..0x200B: the four ROI registers, and nothing else.
bool InAtomicRange(std::uint16_t address) {
    return address >= R::kAtomicFirst && address < R::kAtomicEnd;
}

// One read of a busy bit: a positive count of busy reads runs down, a negative
// one (stuck) stays.
void CountDown(int& busyReads) {
    if (busyReads > 0) {
        --busyReads;
    }
}

}  // namespace

// pllOffset depends on the model name; PowerOn then sets every register and upload counter to its
// power-up state.
Ap1302Model::Ap1302Model(const std::string& cameraModel)
    : pllOffset(cameraModel == "Plomvex" ? 1016 : 996), cameraModel_(cameraModel), bytes_(0x10000, 0) {
    PowerOn();
}

// CRC-16 (poly 0x1021, no reflection, no final XOR) seeded with start. Because nothing is XORed or
// reflected at the end, feeding chunks one after another, each seeded with the previous result,
// gives the same value as a single pass over all the bytes.
std::uint16_t Ap1302Model::Checksum(const std::uint8_t* data, std::size_t length, std::uint16_t start) {
    boost::crc_optimal<16, 0x1021, 0, 0, false, false> crc(start);
    crc.process_bytes(data, length);
    return crc.checksum();
}

// Restores registers and upload state. It leaves resetCount_, busyReads_, writes_, faults,
// laneDatarateMbps and pllOffset untouched, so tests can count across resets.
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
    // Replaces the whole sensor register map with its single power-on entry.
    sensorRegisters = {{kSensorReg301A, kSensorReg301AValue}};
    bootdataCrc_ = kPowerOnChecksum;
    bootdataBytes_ = 0;
    bytesAtStage1_ = 0;
    pllWritten_ = 0;
    // -1: no started firmware's checksum is waiting to appear.
    checksumPending_ = -1;
    atomicOpen_ = false;
    atomicPending_.clear();
    stageWrites_.clear();
    atomicBusy_ = 0;
    // min() means a request seen with no scheduled time is done at the next settle.
    stallDoneAt_ = Clock::time_point::min();
    dmaBusy_ = 0;
}

void Ap1302Model::Reset() {
    ++resetCount_;
    PowerOn();
}

// Side effects run before the copy so the caller sees the updated bytes. Each interpreted register
// covered by the read counts as one poll, however long the read is.
void Ap1302Model::Read(std::uint16_t address, std::uint8_t* data, std::size_t length) {
    // ATOMIC bit 0 is rebuilt on every read. For example, with atomicBusyReads = 2, the two reads
    // after a commit show busy and the third shows clear. A negative count never runs down.
    if (Covers(address, length, R::kAtomic)) {
        std::uint16_t value = Peek16(R::kAtomic) & ~kAtomicBusy;
        if (atomicBusy_ != 0) {
            CountDown(atomicBusy_);
            value |= kAtomicBusy;
            ++busyReads_.atomic;
        }
        Poke16(R::kAtomic, value);
    }
    // Settle first, so a change whose time has passed reads as done and is not counted as busy.
    if (Covers(address, length, R::kSysStart)) {
        SettleStallChange(clock());
        if ((Stored16(R::kSysStart) & R::kSysStartStallRequest) != 0) {
            ++busyReads_.stall;
        }
    }
    // The post-decrement delays the reveal. Starting from kChecksumDelayReads = 1, the first read
    // sees 1 (which becomes 0) and keeps the old value; the second sees 0 (which becomes -1) and
    // publishes. At -1 the && stops before any decrement.
    if (Covers(address, length, R::kBootdataChecksum) && checksumPending_ >= 0 && checksumPending_-- == 0) {
        auto checksum = static_cast<std::uint16_t>(bootdataCrc_ ^ faults.checksumXor);
        // Each started firmware consumes one forced failure, reporting the complement of its
        // checksum.
        if (faults.checksumFailUploads > 0) {
            --faults.checksumFailUploads;
            checksum = static_cast<std::uint16_t>(~checksum);
        }
        Poke16(R::kBootdataChecksum, checksum);
    }
    if (Covers(address, length, R::kDmaCtrl)) {
        // Mode bits stay set while the count is positive, then clear on the next read unless
        // dmaStuck.
        if (dmaBusy_ > 0) {
            --dmaBusy_;
        } else if (!faults.dmaStuck) {
            Poke16(R::kDmaCtrl, Peek16(R::kDmaCtrl) & ~kDmaModeBits);
        }
    }
    for (std::size_t i = 0; i < length; ++i) {
        // The uint16 cast wraps reads past 0xFFFF back to address 0.
        data[i] = bytes_[static_cast<std::uint16_t>(address + i)];
    }
}

void Ap1302Model::Write(std::uint16_t address, const std::uint8_t* data, std::size_t length) {
    // Settling before previousSysStart is captured makes a finished stall change the baseline that
    // AfterWrite16 compares against.
    const Clock::time_point now = clock();
    SettleStallChange(now);
    const std::uint16_t previousStage = Stored16(R::kBootdataStage);
    const std::uint16_t previousSysStart = Stored16(R::kSysStart);
    // Window 0x8000..0x9FFF, chosen by the start address alone. These bytes are stored but neither
    // recorded in writes_ nor interpreted.
    const bool bootdata = address >= R::kBootdataWindow && address < R::kBootdataWindow + R::kBootdataWindowSize;
    if (bootdata) {
        std::copy(data, data + length, bytes_.begin() + address);
        // Bootdata counts while the ISP waits for it: before the PLL stage and
        // after it, not while it waits for the PLL set-up or once the firmware runs.
        if (previousStage == 0 || previousStage == kStageRest) {
            bootdataCrc_ = Checksum(data, length, bootdataCrc_);
            bootdataBytes_ += length;
        }
        return;
    }
    // The write is recorded as sent, even the parts StoreByte later drops.
    writes_.Add(IspWriteRecord{address, std::vector<std::uint8_t>(data, data + length)});
    for (std::size_t i = 0; i < length; ++i) {
        StoreByte(static_cast<std::uint16_t>(address + i), data[i]);
    }
    const auto* pll = std::find(std::begin(R::kPllRegisters), std::end(R::kPllRegisters), address);
    // A PLL register counts only in stage 1 and only as one 4-byte write starting exactly at it.
    // For example, 0x2050 is index 3, so it sets bit 0x8.
    if (previousStage == kStagePll && length == 4 && pll != std::end(R::kPllRegisters)) {
        pllWritten_ |= 1u << (pll - std::begin(R::kPllRegisters));
    }
    // List order decides which handler runs first when one burst covers several registers. Only
    // SYS_START uses the previous value passed for non-stage registers.
    for (std::uint16_t reg : {R::kBootdataStage, R::kBootdataChecksum, R::kSysStart, R::kAtomic, R::kDmaCtrl}) {
        if (Covers(address, length, reg)) {
            AfterWrite16(reg, reg == R::kBootdataStage ? previousStage : previousSysStart, now);
        }
    }
    // Clamps after storing, e.g. maxFrameRate 30 gives limit 7680, so a written 60 fps (15360)
    // reads back as 7680.
    if (Covers(address, length, R::kPreviewMaxFps) && faults.maxFrameRate > 0) {
        const auto limit = static_cast<std::uint16_t>(std::lround(faults.maxFrameRate * 256));
        Poke16(R::kPreviewMaxFps, std::min(Peek16(R::kPreviewMaxFps), limit));
    }
}

// ROI bytes are buffered while an atomic update is open and silently dropped otherwise. ATOMIC
// itself (0x1184) is outside this range and is stored normally.
void Ap1302Model::StoreByte(std::uint16_t address, std::uint8_t value) {
    if (!InAtomicRange(address)) {
        bytes_[address] = value;
    } else if (atomicOpen_) {
        atomicPending_[address] = value;
    }
}

void Ap1302Model::AfterWrite16(std::uint16_t address, std::uint16_t previous, Clock::time_point now) {
    const std::uint16_t value = Stored16(address);
    switch (address) {
        case R::kBootdataStage:
            WriteStage(value, previous);
            break;
        case R::kBootdataChecksum:
            // The checksum runs on from the value written; 0 starts an upload afresh.
            bootdataCrc_ = value;
            // Writing the checksum cancels any pending reveal of a started firmware's value.
            checksumPending_ = -1;
            if (value == 0) {
                bootdataBytes_ = 0;
                stageWrites_.clear();
            }
            break;
        case R::kSysStart: {
            // Bit 9 is the ISP's own; a request while a change is in progress is ignored.
            const bool inProgress = (previous & R::kSysStartStallRequest) != 0;
            // The host cannot set or clear bit 9; it is carried over from the previous value.
            std::uint16_t next =
                static_cast<std::uint16_t>((value & ~R::kSysStartStalled) | (previous & R::kSysStartStalled));
            if (inProgress) {
                // The earlier request stays pending, and its scheduled time is kept.
                next |= R::kSysStartStallRequest;
            } else if ((value & R::kSysStartStallRequest) != 0) {
                stallDoneAt_ = now + faults.stallChangeTime;
            }
            Poke16(R::kSysStart, next);
            SettleStallChange(now);  // a change that takes no time is done at once
            break;
        }
        case R::kAtomic:
            if (value == kAtomicOpen) {
                // Refused while the previous update is still being applied.
                atomicOpen_ = atomicBusy_ == 0;
                atomicPending_.clear();
            } else if (atomicOpen_) {
                for (const auto& [at, byte] : atomicPending_) {
                    bytes_[at] = byte;
                }
                atomicPending_.clear();
                atomicOpen_ = false;
                // The busy countdown starts at the commit, so an immediate ATOMIC := 1 is refused
                // while it runs.
                atomicBusy_ = faults.atomicBusyReads;
            }
            break;
        case R::kDmaCtrl:
            RunDma(value);
            dmaBusy_ = faults.dmaBusyReads;
            break;
        default:
            break;
    }
}

void Ap1302Model::WriteStage(std::uint16_t value, std::uint16_t previous) {
    // Every attempt is recorded with the byte count at that moment, including refused ones.
    stageWrites_.emplace_back(value, bootdataBytes_);
    bool accepted = false;
    if (!faults.stageNoEcho) {
        switch (value) {
            case kStagePll:
                // For example, with pllOffset 996, stage 1 is accepted only when exactly 996
                // bootdata bytes have arrived since power-on or since BOOTDATA_CHECKSUM := 0.
                accepted = previous == 0 && bootdataBytes_ == pllOffset;
                break;
            case kStageRest:
                accepted = previous == kStagePll && PllRegistersMatchTheLaneRate();
                break;
            case kStageRunning:
                // Requires at least one bootdata byte after entering stage 2.
                accepted = previous == kStageRest && bootdataBytes_ > bytesAtStage1_;
                break;
            default:
                // Any other value is accepted only as a rewrite of the current stage.
                accepted = value == previous;
                break;
        }
    }
    if (!accepted) {
        // A refusal writes back the stage the ISP is in, which is what the host reads back.
        Poke16(R::kBootdataStage, previous);
        return;
    }
    // Only the default case can get here, so a rewrite has no side effects.
    if (value == previous) {
        return;
    }
    if (value == kStagePll) {
        // Clearing the mask means only writes made while in stage 1 count toward the match.
        pllWritten_ = 0;
    } else if (value == kStageRest) {
        bytesAtStage1_ = bootdataBytes_;
    } else if (value == kStageRunning) {
        // A nonzero FW_ID makes FirmwareRunning true; the checksum follows after the read delay.
        Poke16(R::kFwId, kRunningFwId);
        checksumPending_ = kChecksumDelayReads;
    }
}

// Needs all 12 registers written in stage 1. It then takes the last record, in table order, whose
// rate does not exceed laneDatarateMbps + 0.001; for a lane of 800.0, a key of 800.0005 still
// qualifies. Every register must equal its expected 32-bit value, with the reference clock and SPI
// divider fixed.
bool Ap1302Model::PllRegistersMatchTheLaneRate() const {
    if (pllWritten_ != kAllPllRegisters) {
        return false;
    }
    const CsiPllSetting* record = nullptr;
    for (const CsiPllSetting& r : kPllRecords) {
        if (r.laneDatarateMbps <= laneDatarateMbps + kKeyRoundingMbps) {
            record = &r;
        }
    }
    // No record exists when every key is above the lane rate, so stage 2 is refused.
    if (record == nullptr) {
        return false;
    }
    const std::uint32_t expected[kPllRegisterCount] = {kRefClock48Mhz,  record->pll0Div,      record->pll1Div,
                                                       record->divCpu,  record->divIpipe,     record->divSinf,
                                                       record->divHinf, record->divHinfMipi,  record->divIp,
                                                       kDivSpiWritten,  record->divPriSensor, record->divSecSensor};
    for (std::size_t i = 0; i < kPllRegisterCount; ++i) {
        if (Peek32(R::kPllRegisters[i]) != expected[i]) {
            return false;
        }
    }
    return true;
}

// DMA_SIZE == 2 selects 16-bit transfers, and any other size moves one byte. A read takes the
// sensor register from the source's low 16 bits and left-aligns the result: 0x0218 becomes
// 0x02180000, or 0x18000000 for one byte. operator[] adds a zero entry for an unknown register. A
// write takes the register from the destination and the value from the source.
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

// Skips the upload entirely: stage, FW_ID and checksum are published at once, with no read delay.
void Ap1302Model::StartFirmware(std::uint16_t checksum) {
    checksumPending_ = -1;
    Poke16(R::kFwId, kRunningFwId);
    Poke16(R::kBootdataStage, kStageRunning);
    Poke16(R::kBootdataChecksum, checksum);
}

std::uint16_t Ap1302Model::Peek16(std::uint16_t address) const {
    // For SYS_START this returns the settled view without storing it, so it stays const.
    return address == R::kSysStart ? SysStartAt(clock()) : Stored16(address);
}

std::uint16_t Ap1302Model::Stored16(std::uint16_t address) const {
    // Big-endian; the second byte's address wraps at 0xFFFF.
    return static_cast<std::uint16_t>(bytes_[address] << 8 | bytes_[static_cast<std::uint16_t>(address + 1)]);
}

std::uint16_t Ap1302Model::SysStartAt(Clock::time_point now) const {
    const std::uint16_t stored = Stored16(R::kSysStart);
    // While the request is stuck or not yet due, the stored value is returned unchanged.
    if ((stored & R::kSysStartStallRequest) == 0 || faults.stallStuck || now < stallDoneAt_) {
        return stored;
    }
    // Completion toggles bit 9 and clears bit 8, e.g. 0x0100 becomes 0x0200, and 0x0300 becomes
    // 0x0000.
    return static_cast<std::uint16_t>((stored ^ R::kSysStartStalled) & ~R::kSysStartStallRequest);
}

void Ap1302Model::SettleStallChange(Clock::time_point now) {
    Poke16(R::kSysStart, SysStartAt(now));
}

std::uint32_t Ap1302Model::Peek32(std::uint16_t address) const {
    // Built from two Peek16 calls, so a 32-bit read also settles SYS_START if it falls in either
    // half.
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
