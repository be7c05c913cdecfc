// The simulated AP1302 ISP behind the microcontroller's ISP windows: a plain
// register file, plus the behaviour the camera module relies on at the addresses
// it interprets: identity registers, the bootdata upload (boot stages, checksum,
// firmware start), the stall handshake, atomic updates, and image-sensor register
// access through the DMA engine. A reset brings it back to power-on.
//
// It refuses what the ISP refuses. A boot stage is taken only in order and only
// when its work is done (1: the bootdata up to the PLL offset; 2: the twelve PLL
// and divider registers, as the CSI PLL table's record for the lane data rate
// gives them; 0xFFFF: the rest of the image); a refused stage leaves
// BOOTDATA_STAGE at the stage the ISP is in. The started firmware reports its
// checksum a few reads late. Its checksum is the simulator's own: a CRC-16
// (polynomial 0x1021) of the bootdata in the order it arrived, run from the value
// last written to BOOTDATA_CHECKSUM (0xFFFF at power-on). Writes to the registers
// that take effect through an atomic update (the region of interest) outside one
// are dropped; inside one they take effect at its commit. ATOMIC := 1 while the
// ISP still applies the last update, a commit without an open update, and a stall
// request while a stall change is in progress are ignored.
//
// A stall change runs on the ISP's own time: SYS_START bit 8 reads 1 from the
// request until the change is done, a set time later (Ap1302Faults), and then
// bit 9 has the new state whether or not anybody read SYS_START meanwhile. The
// model starts no thread for it: it settles the change against its clock at each
// access (Read, Write, Peek16, Output). Like the rest of a simulated node, the
// model is guarded by the node's lock, which the frame source takes to sample
// Output().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simcam/IspModel.h"
#include "simcam/IspOutput.h"
#include "simcam/RecentRecords.h"

namespace simcam {

// Register addresses the model interprets.
struct Ap1302Registers {
    static constexpr std::uint16_t kChipVersion = 0x0000;
    static constexpr std::uint16_t kManufacturerId = 0x0004;
    static constexpr std::uint16_t kFwId = 0x0042;
    static constexpr std::uint16_t kSensorWidthPhy = 0x00C0;
    static constexpr std::uint16_t kSensorHeightPhy = 0x00C2;
    static constexpr std::uint16_t kSensorWidth = 0x00C4;
    static constexpr std::uint16_t kSensorHeight = 0x00C6;
    static constexpr std::uint16_t kAtomic = 0x1184;
    static constexpr std::uint16_t kAwbCtrl = 0x5100;
    static constexpr std::uint16_t kBootdataStage = 0x6002;
    static constexpr std::uint16_t kSysStart = 0x601A;
    static constexpr std::uint16_t kSysStartStallRequest = 1u << 8;  // SYS_START bits
    static constexpr std::uint16_t kSysStartStalled = 1u << 9;
    static constexpr std::uint16_t kSensorSelect = 0x600C;  // SENSOR bits 1-0 (0: test patterns), TP_MODE 11-8
    static constexpr std::uint16_t kPrimarySensorSip = 0x604A;
    static constexpr std::uint16_t kDmaSource = 0x60A0;
    static constexpr std::uint16_t kDmaDestination = 0x60A4;
    static constexpr std::uint16_t kDmaSize = 0x60A8;
    static constexpr std::uint16_t kDmaCtrl = 0x60AC;
    static constexpr std::uint16_t kBootdataChecksum = 0x6134;
    static constexpr std::uint16_t kBootdataWindow = 0x8000;
    static constexpr std::uint16_t kBootdataWindowSize = 0x2000;
    // PLL and clock-divider registers (32-bit), in the order the loader writes them.
    static constexpr std::uint16_t kPllRegisters[12] = {0x6024, 0x602C, 0x6038, 0x2050, 0x2054, 0x2058,
                                                        0x205C, 0x2064, 0x2068, 0x206C, 0x2070, 0x2074};
    // The output window, edges as s16 fractions of the sensor size (14 fraction bits).
    static constexpr std::uint16_t kRoiX0 = 0x2004;
    static constexpr std::uint16_t kRoiY0 = 0x2006;
    static constexpr std::uint16_t kRoiX1 = 0x2008;
    static constexpr std::uint16_t kRoiY1 = 0x200A;
    static constexpr std::uint16_t kPreviewMaxFps = 0x2020;  // unsigned, 8 fraction bits
    // Registers written through an atomic update: PREVIEW_ROI_X0 .. PREVIEW_ROI_Y1.
    static constexpr std::uint16_t kAtomicFirst = kRoiX0;
    static constexpr std::uint16_t kAtomicEnd = kRoiY1 + 2;
};

// Fault knobs. Counts of reads count down with each read of that register; a
// negative count keeps the bit busy for ever (a stuck ISP).
struct Ap1302Faults {
    bool stageNoEcho = false;       // BOOTDATA_STAGE keeps its old value on writes
    std::uint16_t checksumXor = 0;  // the started firmware reports checksum ^ this
    int checksumFailUploads = 0;    // the next this many started firmwares report a wrong checksum
    double maxFrameRate = 0;        // PREVIEW_MAX_FPS keeps at most this (frames/s) when nonzero
    int atomicBusyReads = 0;        // after each commit ATOMIC bit 0 reads 1 this often
    // A stall change is done this long after its request (0: at once).
    std::chrono::nanoseconds stallChangeTime{0};
    bool stallStuck = false;  // a stall change in progress is never done (SYS_START bit 8 stays 1)
    int dmaBusyReads = 0;     // after a DMA command its mode bits read busy this often
    bool dmaStuck = false;    // the DMA mode bits never clear
};

// Reads that found a busy bit set: the polls of the waits on it.
struct Ap1302BusyReads {
    int atomic = 0;  // ATOMIC bit 0
    int stall = 0;   // SYS_START bit 8
};

// One register write the ISP received outside the bootdata window.
struct IspWriteRecord {
    std::uint16_t address;
    std::vector<std::uint8_t> data;
};

class Ap1302Model : public IspModel {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::uint16_t kChipVersionValue = 0x0265;
    static constexpr std::uint16_t kManufacturerIdValue = 6;
    static constexpr std::uint16_t kRunningFwId = 0x0A17;
    static constexpr std::uint16_t kSensorSipValue = 0x0236;   // data width bit 9 set: 2 bytes
    static constexpr std::uint16_t kPowerOnChecksum = 0xFFFF;  // checksum start unless written
    static constexpr int kChecksumDelayReads = 1;              // reads that still see the old value

    // The sensor geometry of the camera model ("Brixmo", "Plomvex").
    explicit Ap1302Model(const std::string& cameraModel);

    void Read(std::uint16_t address, std::uint8_t* data, std::size_t length) override;
    void Write(std::uint16_t address, const std::uint8_t* data, std::size_t length) override;
    void Reset() override;

    // State for tests (no side effects): the registers as the ISP has them now
    // (a stall change whose time has come shows as done).
    std::uint16_t Peek16(std::uint16_t address) const;
    std::uint32_t Peek32(std::uint16_t address) const;
    void Poke16(std::uint16_t address, std::uint16_t value);
    void Poke32(std::uint16_t address, std::uint32_t value);

    // The simulator's checksum of bootdata as the ISP receives it, from `start`.
    static std::uint16_t Checksum(const std::uint8_t* data, std::size_t length, std::uint16_t start = 0);

    // The lane data rate (Mbit/s) the PLL registers must be set up for, and the
    // image offset at which the ISP expects the PLL stage (the model's image's).
    double laneDatarateMbps = 800.0;
    std::size_t pllOffset = 0;

    // As if firmware reporting `checksum` had been started.
    void StartFirmware(std::uint16_t checksum);
    bool FirmwareRunning() const { return Peek16(Ap1302Registers::kFwId) != 0; }
    // The image output its applied registers describe (simcam/Ap1302Output.cpp).
    IspOutput Output() const;

    Ap1302Faults faults;
    // The time a stall change runs on: the host's monotonic clock, or a unit
    // test's own.
    std::function<Clock::time_point()> clock = &Clock::now;

    // Upload record: bootdata bytes received since BOOTDATA_CHECKSUM := 0, and how
    // many had arrived when each boot stage was written.
    std::size_t BootdataBytes() const { return bootdataBytes_; }
    const std::vector<std::pair<std::uint16_t, std::size_t>>& StageWrites() const { return stageWrites_; }
    // The latest writes outside the bootdata window (at most kRecentRecordCapacity,
    // oldest first; Total() counts them all); cleared with ClearWrites.
    const RecentRecords<IspWriteRecord>& Writes() const { return writes_; }
    void ClearWrites() { writes_.Clear(); }
    // Image-sensor registers reached through the DMA engine.
    std::map<std::uint16_t, std::uint16_t> sensorRegisters;
    int ResetCount() const { return resetCount_; }
    // Busy answers since the model was made (resets included).
    const Ap1302BusyReads& BusyReads() const { return busyReads_; }

private:
    void PowerOn();
    void AfterWrite16(std::uint16_t address, std::uint16_t previous, Clock::time_point now);
    std::uint16_t Stored16(std::uint16_t address) const;
    // SYS_START at `now`, and storing it: a pending stall change is done once its time has come.
    std::uint16_t SysStartAt(Clock::time_point now) const;
    void SettleStallChange(Clock::time_point now);
    void WriteStage(std::uint16_t value, std::uint16_t previous);
    bool PllRegistersMatchTheLaneRate() const;
    void StoreByte(std::uint16_t address, std::uint8_t value);
    void RunDma(std::uint16_t command);

    std::string cameraModel_;
    std::vector<std::uint8_t> bytes_;
    std::uint16_t bootdataCrc_ = kPowerOnChecksum;
    std::size_t bootdataBytes_ = 0;
    std::size_t bytesAtStage1_ = 0;
    unsigned pllWritten_ = 0;   // bit i: kPllRegisters[i] written in stage 1
    int checksumPending_ = -1;  // reads of BOOTDATA_CHECKSUM until the started firmware's shows
    bool atomicOpen_ = false;
    std::map<std::uint16_t, std::uint8_t> atomicPending_;  // bytes an open update will apply
    std::vector<std::pair<std::uint16_t, std::size_t>> stageWrites_;
    RecentRecords<IspWriteRecord> writes_;
    int atomicBusy_ = 0;
    Clock::time_point stallDoneAt_ = Clock::time_point::min();  // when the pending stall change is done
    int dmaBusy_ = 0;
    int resetCount_ = 0;
    Ap1302BusyReads busyReads_;
};

// The ISP a simulated camera of that model starts with.
std::unique_ptr<IspModel> MakeAp1302Model(const std::string& cameraModel);

}  // namespace simcam
