// The simulated AP1302 ISP behind the microcontroller's ISP windows: a plain
// register file, plus the behaviour the camera module relies on at the addresses
// it interprets: identity registers, the bootdata upload (boot stages, checksum,
// firmware start), the stall handshake, atomic updates, and image-sensor register
// access through the DMA engine. A reset brings it back to power-on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simcam/IspModel.h"
#include "simcam/IspOutput.h"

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
    static constexpr std::uint16_t kSensorSelect = 0x600C;  // SENSOR bits 1-0 (0: test patterns), TP_MODE 11-8
    static constexpr std::uint16_t kPrimarySensorSip = 0x604A;
    static constexpr std::uint16_t kDmaSource = 0x60A0;
    static constexpr std::uint16_t kDmaDestination = 0x60A4;
    static constexpr std::uint16_t kDmaSize = 0x60A8;
    static constexpr std::uint16_t kDmaCtrl = 0x60AC;
    static constexpr std::uint16_t kBootdataChecksum = 0x6134;
    static constexpr std::uint16_t kBootdataWindow = 0x8000;
    static constexpr std::uint16_t kBootdataWindowSize = 0x2000;
};

// Fault knobs. Counts of reads count down with each read of that register.
struct Ap1302Faults {
    bool stageNoEcho = false;       // BOOTDATA_STAGE keeps its old value on writes
    std::uint16_t checksumXor = 0;  // the started firmware reports checksum ^ this
    int atomicBusyReads = 0;        // after each commit ATOMIC bit 0 reads 1 this often
    int stallBusyReads = 0;         // after a stall request SYS_START bit 8 reads 1 this often
    int dmaBusyReads = 0;           // after a DMA command its mode bits read busy this often
    bool dmaStuck = false;          // the DMA mode bits never clear
};

// One register write the ISP received outside the bootdata window.
struct IspWriteRecord {
    std::uint16_t address;
    std::vector<std::uint8_t> data;
};

class Ap1302Model : public IspModel {
public:
    static constexpr std::uint16_t kChipVersionValue = 0x0265;
    static constexpr std::uint16_t kManufacturerIdValue = 6;
    static constexpr std::uint16_t kRunningFwId = 0x0A17;
    static constexpr std::uint16_t kSensorSipValue = 0x0236;  // data width bit 9 set: 2 bytes

    // The sensor geometry of the camera model ("Brixmo", "Plomvex").
    explicit Ap1302Model(const std::string& cameraModel);

    void Read(std::uint16_t address, std::uint8_t* data, std::size_t length) override;
    void Write(std::uint16_t address, const std::uint8_t* data, std::size_t length) override;
    void Reset() override;

    // State for tests (no side effects).
    std::uint16_t Peek16(std::uint16_t address) const;
    std::uint32_t Peek32(std::uint16_t address) const;
    void Poke16(std::uint16_t address, std::uint16_t value);
    void Poke32(std::uint16_t address, std::uint32_t value);

    // As if firmware reporting `checksum` had been started.
    void StartFirmware(std::uint16_t checksum);
    bool FirmwareRunning() const { return Peek16(Ap1302Registers::kFwId) != 0; }
    // The image output its applied registers describe (simcam/Ap1302Output.cpp).
    IspOutput Output() const;

    Ap1302Faults faults;

    // Upload record: bootdata bytes received since BOOTDATA_CHECKSUM := 0, and how
    // many had arrived when each boot stage was written.
    std::size_t BootdataBytes() const { return bootdataBytes_; }
    const std::vector<std::pair<std::uint16_t, std::size_t>>& StageWrites() const { return stageWrites_; }
    // Writes outside the bootdata window, in order; cleared with ClearWrites.
    const std::vector<IspWriteRecord>& Writes() const { return writes_; }
    void ClearWrites() { writes_.clear(); }
    // Image-sensor registers reached through the DMA engine.
    std::map<std::uint16_t, std::uint16_t> sensorRegisters;
    int ResetCount() const { return resetCount_; }

private:
    void PowerOn();
    void AfterWrite16(std::uint16_t address, std::uint16_t previous);
    void RunDma(std::uint16_t command);

    std::string cameraModel_;
    std::vector<std::uint8_t> bytes_;
    std::uint32_t bootdataSum_ = 0;
    std::size_t bootdataBytes_ = 0;
    std::vector<std::pair<std::uint16_t, std::size_t>> stageWrites_;
    std::vector<IspWriteRecord> writes_;
    int atomicBusy_ = 0;
    int stallBusy_ = 0;
    int dmaBusy_ = 0;
    int resetCount_ = 0;
};

// The ISP a simulated camera of that model starts with.
std::unique_ptr<IspModel> MakeAp1302Model(const std::string& cameraModel);

}  // namespace simcam
