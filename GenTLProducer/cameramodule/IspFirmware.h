// The ISP firmware loader: settles the CSI-2 lane data rate, checks the ISP's
// identity and, unless the expected firmware already runs, uploads the image
// through the 8 KiB bootdata window, programs the PLLs part-way through and waits
// for the firmware to report its checksum.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "ap1302regs/IspSensor.h"
#include "cameramodule/Ap1302Firmware.h"
#include "mcm/CsiConfiguration.h"

namespace IspFirmware {

// Lane data rates the PLL table covers, in Mbit/s.
float MinLaneDatarate();
float MaxLaneDatarate();

// One piece of the image as written: `length` bytes from image offset `offset`.
struct UploadChunk {
    std::uint64_t length;
    std::uint64_t offset;
};

// The pieces of an image of `imageSize` bytes: [0, pllOffset) then [pllOffset,
// imageSize), each cut so that no piece crosses an 8 KiB boundary.
std::vector<UploadChunk> BuildUploadChunks(std::uint64_t imageSize, std::uint64_t pllOffset);

// The ISP is part-way through a boot (an upload failed or was cut short) or runs
// other firmware: it takes no bootdata until it has been reset.
class BootdataRefused : public std::runtime_error {
public:
    BootdataRefused() : std::runtime_error("ISP can't receive bootdata -- reset required") {}
};

// Loads the deliverable's firmware (ModelFirmware()). Reads ISP_LANE_FREQUENCY and
// ISP_LANE_DATARATE; throws std::runtime_error on every failure, BootdataRefused
// when the ISP has to be reset first. Retries nothing.
void loadIspFirmware(IspSensor& isp, const mcm::CsiConfiguration& csi);

// The same with a given firmware object and poll time-out (2.0 s above).
void loadIspFirmware(IspSensor& isp, const mcm::CsiConfiguration& csi, const Ap1302Firmware& firmware,
                     std::chrono::nanoseconds pollTimeout);

}  // namespace IspFirmware
