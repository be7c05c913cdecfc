/*
 * Loads firmware into the ISP over its bus after settling the CSI-2 lane data rate, which is taken
 * from the CSI configuration in Mbit/s or from ISP_LANE_DATARATE and is then bounds-checked and
 * mapped to a PLL table record. The ISP's identity and boot registers are read next. If the
 * expected firmware already runs, the load is skipped and only the running rate is compared.
 * Otherwise the checksum register is cleared and the image is written chunk by chunk through the 8
 * KiB bootdata window. PllCallback runs before each chunk and, at the chunk that starts at the PLL
 * offset, performs the stage 1 handshake, programs the PLLs and dividers, then performs the stage
 * 2 handshake. The upload ends with the running-stage handshake and a checksum poll, and both
 * polls throw once their time-out passes.
 */
#include "cameramodule/IspFirmware.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ap1302regs/Ap1302Registers.h"
#include "cameramodule/CsiPllTable.h"
#include "mcm/LogStream.h"

namespace IspFirmware {
namespace {

using Clock = std::chrono::steady_clock;

// Each chunk is written at 0x8000 plus its image offset modulo 8192, so image offset 10000 lands
// at bus address 0x8000 + 1808.
constexpr std::uint64_t kBootdataWindowSize = 8192;
constexpr std::uint16_t kBootdataWindow = 0x8000;
constexpr int kExpectedChipVersion = 613;
constexpr int kExpectedManufacturerId = 6;
// Boot stages written in this order during an upload; kStageRunning is also the value that marks
// firmware already running.
constexpr int kStagePllSetup = 1;
constexpr int kStagePllDone = 2;
constexpr int kStageRunning = 0xFFFF;
// PREVIEW_DIV_SPI takes 124: divider field bits 7-1 = 62.
constexpr std::uint32_t kDivSpi = 124;

// Formats with %f, so 1500 becomes "1500.000000" in the error messages.
std::string Mbps(float rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(rate));
    return text;
}

// Writes no 0x prefix; the caller adds it.
std::string Hex(unsigned value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// Writes BOOTDATA_STAGE := value and reads it back until it echoes the value.
void StagePoll(IspSensor& isp, int value, std::chrono::nanoseconds timeout) {
    // The clock starts before the write, so the time-out covers the write and every read-back.
    const Clock::time_point start = Clock::now();
    set_BOOTDATA_STAGE(isp, value);
    // The stage is written once and then re-read in a busy loop without sleeping; the call throws
    // std::runtime_error once the elapsed time exceeds the time-out.
    while (get_BOOTDATA_STAGE(isp) != value) {
        if (Clock::now() - start > timeout) {
            throw std::runtime_error("ISP firmware upload boot stage timeout");
        }
    }
}

void ChecksumPoll(IspSensor& isp, unsigned expected, std::chrono::nanoseconds timeout) {
    const Clock::time_point start = Clock::now();
    for (;;) {
        // A match is checked before the time-out on every pass, so the last reading before giving
        // up is the one shown in the error message.
        const unsigned checksum = static_cast<unsigned>(get_BOOTDATA_CHECKSUM(isp));
        if (checksum == expected) {
            return;
        }
        if (Clock::now() - start > timeout) {
            throw std::runtime_error("ISP firmware checksum mismatch or timed out: 0x" + Hex(checksum) + " != 0x" +
                                     Hex(expected));
        }
    }
}

// Programs the PLLs and clock dividers when the upload reaches the PLL offset.
class PllCallback {
public:
    // Only references are kept, so the firmware, setting and ISP must outlive the callback;
    // loadIspFirmware uses it only inside its own upload loop.
    PllCallback(const Ap1302Firmware& firmware, const CsiPllSetting& setting, IspSensor& isp,
                std::chrono::nanoseconds timeout, bool userSupplied, float rate)
        : firmware_(firmware),
          setting_(setting),
          isp_(isp),
          timeout_(timeout),
          userSupplied_(userSupplied),
          rate_(rate) {}

    void operator()(std::uint64_t offset) const {
        // It is called for every chunk but acts only at the chunk that starts exactly at the PLL
        // offset. BuildUploadChunks splits at that offset, so the PLLs are programmed once, after
        // [0, pllOffset) has been written and before the rest is.
        if (offset != firmware_.GetPllOffset()) {
            return;
        }
        // The ISP must echo stage 1 before the clock registers are written and stage 2 afterwards;
        // either time-out throws and ends the upload part-way.
        StagePoll(isp_, kStagePllSetup, timeout_);
        MCM_LOG(kMcmCatFirmware, kMcmInfo) << "INFO: "
                                           << "Csi::SetPll for " << setting_.laneDatarateMbps << "Mbps" << std::endl;
        set_REG_6024(isp_, setting_.refClockMhz);
        set_PLL_0_DIV(isp_, setting_.pll0Div);
        set_PLL_1_DIV(isp_, setting_.pll1Div);
        set_PREVIEW_DIV_CPU(isp_, setting_.divCpu);
        set_PREVIEW_DIV_IPIPE(isp_, setting_.divIpipe);
        set_PREVIEW_DIV_SINF(isp_, setting_.divSinf);
        set_PREVIEW_DIV_HINF(isp_, setting_.divHinf);
        set_PREVIEW_DIV_HINF_MIPI(isp_, setting_.divHinfMipi);
        set_PREVIEW_DIV_IP(isp_, setting_.divIp);
        // The SPI divider is the fixed constant; the record's divSpi field is not used.
        set_PREVIEW_DIV_SPI(isp_, kDivSpi);
        set_PREVIEW_DIV_PRI_SENSOR(isp_, setting_.divPriSensor);
        set_PREVIEW_DIV_SEC_SENSOR(isp_, setting_.divSecSensor);
        // A user-supplied rate may fall between table keys and be rounded down to the record's
        // rate, so both rates are logged.
        if (userSupplied_) {
            MCM_LOG(kMcmCatGeneral, kMcmNotice) << "NOTICE: "
                                                << "UserSupplied-Lane-Datarate(Mbps): " << rate_ << std::endl;
            MCM_LOG(kMcmCatGeneral, kMcmNotice)
                << "NOTICE: "
                << "Actual-Lane-Datarate(Mbps): " << setting_.laneDatarateMbps << std::endl;
        }
        StagePoll(isp_, kStagePllDone, timeout_);
    }

private:
    const Ap1302Firmware& firmware_;
    const CsiPllSetting& setting_;
    IspSensor& isp_;
    std::chrono::nanoseconds timeout_;
    bool userSupplied_;
    float rate_;
};

// The lane data rate that the ISP's PLL and MIPI divider give, in Mbit/s to
// 1 kbit/s, by the relations every record of the PLL table follows.
double RunningLaneDatarate(IspSensor& isp) {
    const double refClock = get_REG_6024(isp);
    const std::uint32_t pll1 = get_PLL_1_DIV(isp);
    const std::uint32_t mipi = get_PREVIEW_DIV_HINF_MIPI(isp);
    // The feedback divider is taken from bits 21-16 and the reference divider from bits 10-8, and
    // bit 0 chooses a factor of 1 or 2. For example, refClock 24, fbDiv 50, refDiv 1 and bit 0
    // clear give 24*50/2*2 = 1200.
    const double fbDiv = (pll1 >> 16) & 0x3F;
    const double refDiv = (pll1 >> 8) & 0x7;
    const double pll = refClock * fbDiv / (refDiv + 1) * ((pll1 & 1) != 0 ? 1 : 2);
    // With a MIPI divider low byte of 0, 1200 gives 1200*2/2 = 1200 Mbit/s; the result is rounded
    // to three decimals.
    return std::round(pll * 2 / ((mipi & 0xFF) + 2) * 1000) / 1000;
}

void LogActualLaneDatarate(const CsiPllSetting& setting) {
    MCM_LOG(kMcmCatFirmware, kMcmInfo) << "INFO: "
                                       << "Actual-Lane-Datarate(Mbps): " << setting.laneDatarateMbps << std::endl;
}

// Firmware that already runs keeps the PLLs it was started with: a changed lane
// data rate takes effect only after the ISP has been reset and loaded again.
void LogLaneDatarateOfRunningFirmware(IspSensor& isp, const CsiPllSetting& setting) {
    const double running = RunningLaneDatarate(isp);
    // A tolerance of half the 0.001 rounding step treats the running rate as equal to the record's
    // rate.
    if (std::abs(running - setting.laneDatarateMbps) < 0.0005) {
        LogActualLaneDatarate(setting);
        return;
    }
    // A mismatch only warns: loadIspFirmware still returns normally and the firmware keeps the old
    // rate.
    MCM_LOG(kMcmCatGeneral, kMcmWarning) << "WARNING: "
                                         << "ISP firmware already running at lane datarate " << running << "Mbps, not "
                                         << setting.laneDatarateMbps
                                         << "Mbps -- the new datarate needs a reset of the camera" << std::endl;
}

// The value is logged in hex after a label that ends in "0x" and is returned unchanged.
int ReadLogged(IspSensor& isp, int (*getter)(IspSensor&), const char* label) {
    const int value = getter(isp);
    MCM_LOG(kMcmCatFirmware, kMcmInfo) << "INFO: " << label << std::hex << value << std::endl;
    return value;
}

}  // namespace

// These bounds are checked before the table lookup, so a rate outside them gets a too-high or
// too-low message.
float MinLaneDatarate() {
    return 80.0f;
}

float MaxLaneDatarate() {
    return 1200.0f;
}

// For an image of 20000 bytes with PLL offset 9000, the chunks as (length, offset) are (8192, 0),
// (808, 8192), (7384, 9000) and (3616, 16384). A chunk ends at an 8 KiB boundary or at a segment
// end, and an empty segment adds nothing.
std::vector<UploadChunk> BuildUploadChunks(std::uint64_t imageSize, std::uint64_t pllOffset) {
    std::vector<UploadChunk> chunks;
    const std::uint64_t segments[2][2] = {{0, pllOffset}, {pllOffset, imageSize}};
    for (const auto& segment : segments) {
        for (std::uint64_t offset = segment[0]; offset < segment[1];) {
            const std::uint64_t length =
                std::min(kBootdataWindowSize - offset % kBootdataWindowSize, segment[1] - offset);
            chunks.push_back(UploadChunk{length, offset});
            offset += length;
        }
    }
    return chunks;
}

void loadIspFirmware(IspSensor& isp, const mcm::CsiConfiguration& csi) {
    // Uses a two-second time-out for every poll.
    loadIspFirmware(isp, csi, ModelFirmware(), std::chrono::milliseconds(2000));
}

void loadIspFirmware(IspSensor& isp, const mcm::CsiConfiguration& csi, const Ap1302Firmware& firmware,
                     std::chrono::nanoseconds pollTimeout) {
    // Only the low 16 bits are compared with the checksum register.
    const unsigned expectedChecksum = firmware.GetChecksum() & 0xFFFFu;
    // LaneDataRate is divided by 1,000,000 to give Mbit/s, so 800000000 becomes 800.0.
    float rate = static_cast<float>(static_cast<double>(csi.LaneDataRate) / 1000000.0);

    // The variable's presence alone throws, even with an empty value.
    if (std::getenv("ISP_LANE_FREQUENCY") != nullptr) {
        throw std::runtime_error("ISP_LANE_FREQUENCY is obsolete. Please use ISP_LANE_DATARATE");
    }
    bool userSupplied = false;
    if (const char* text = std::getenv("ISP_LANE_DATARATE")) {
        // The end pointer is not checked: text that is not a number gives 0.0, which fails the
        // minimum check, while "nan" passes both comparisons and the lookup then returns null.
        rate = std::strtof(text, nullptr);
        userSupplied = true;
    }

    MCM_LOG(kMcmCatFirmware, kMcmInfo) << "INFO: "
                                       << "Expected-Lane-Datarate(Mbps): " << rate << std::endl;
    MCM_LOG(kMcmCatFirmware, kMcmInfo) << "INFO: "
                                       << "Min-Lane-Datarate(Mbps): " << MinLaneDatarate() << std::endl;
    MCM_LOG(kMcmCatFirmware, kMcmInfo) << "INFO: "
                                       << "Max-Lane-Datarate(Mbps): " << MaxLaneDatarate() << std::endl;
    if (rate > MaxLaneDatarate()) {
        throw std::runtime_error("Choosen lane datarate is too high (" + Mbps(rate) + "Mbps)." +
                                 " Supported maximum is " + Mbps(MaxLaneDatarate()) + "Mbps");
    }
    if (rate < MinLaneDatarate()) {
        throw std::runtime_error("Choosen lane datarate is too low (" + Mbps(rate) + "Mbps)." +
                                 " Supported minimum is " + Mbps(MinLaneDatarate()) + "Mbps");
    }
    // A rate between two keys uses the lower record, so the PLLs may run slower than requested.
    const CsiPllSetting* setting = FindCsiPllSetting(rate);
    if (setting == nullptr) {
        throw std::runtime_error("Unsupported lane datarate (" + Mbps(rate) + "Mbps)." + " Supported range is " +
                                 Mbps(MinLaneDatarate()) + "Mbps" + ".." + Mbps(MaxLaneDatarate()) + "Mbps.");
    }

    // The ISP is read only after the rate has been accepted, so a bad rate throws before the bus
    // is touched.
    const int chipVersion = ReadLogged(isp, get_CHIP_VERSION_REG, "CHIP_VERSION_REG:       0x");
    const int manufacturerId = ReadLogged(isp, get_MANUFACTURER_ID, "MANUFACTURER_ID:        0x");
    const int fwId = ReadLogged(isp, get_FW_ID, "FW_ID:                  0x");
    const int stage = ReadLogged(isp, get_BOOTDATA_STAGE, "BOOTDATA_STAGE:         0x");
    const int checksum = ReadLogged(isp, get_BOOTDATA_CHECKSUM, "BOOTDATA_CHECKSUM:      0x");

    if (chipVersion != kExpectedChipVersion || manufacturerId != kExpectedManufacturerId) {
        throw std::runtime_error("unknown ISP device");
    }
    // Matching firmware that already runs ends the load early. Running firmware with another
    // checksum, or any other non-zero stage (including the running stage with FW_ID 0), throws
    // BootdataRefused.
    if (fwId != 0 && stage == kStageRunning) {
        if (static_cast<unsigned>(checksum) == expectedChecksum) {
            MCM_LOG(kMcmCatFirmware, kMcmInfo) << "INFO: "
                                               << "ISP firmware already running -- skipping upload" << std::endl;
            LogLaneDatarateOfRunningFirmware(isp, *setting);
            return;
        }
        throw BootdataRefused();
    }
    if (stage != 0) {
        throw BootdataRefused();
    }
    // The checksum register is cleared to 0 before the upload, so an expected checksum of zero
    // would pass ChecksumPoll at once.
    if (expectedChecksum == 0) {
        throw std::runtime_error("ISP firmware has a checksum of ZERO -- action required!");
    }
    const std::vector<std::uint8_t>& image = firmware.GetImage();
    const std::uint64_t pllOffset = firmware.GetPllOffset();
    // With an offset of 0 the first segment would be empty, and an offset at or beyond the image
    // end would start no chunk, so the PLLs would never be programmed.
    if (pllOffset == 0 || pllOffset >= image.size()) {
        throw std::runtime_error("ISP firmware image has no valid PLL offset");
    }

    LogActualLaneDatarate(*setting);
    // Clearing the register first means ChecksumPoll can only succeed on a value written after the
    // upload.
    set_BOOTDATA_CHECKSUM(isp, 0);
    const Clock::time_point start = Clock::now();
    const PllCallback pllCallback(firmware, *setting, isp, pollTimeout, userSupplied, rate);
    for (const UploadChunk& chunk : BuildUploadChunks(image.size(), pllOffset)) {
        // The callback runs before the write, so at the PLL offset the clocks change before any
        // byte from that offset on is sent.
        pllCallback(chunk.offset);
        // The window address stays within 0x8000..0x9FFF, so the 16-bit cast does not wrap.
        isp.GetBusDevice().WriteBlock(static_cast<std::uint16_t>(kBootdataWindow + chunk.offset % kBootdataWindowSize),
                                      image.data() + chunk.offset, static_cast<std::int64_t>(chunk.length));
    }
    // The measured time covers the chunk loop, including the PLL handshakes.
    const double seconds =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) / 1e9;
    MCM_LOG(kMcmCatFirmware, kMcmInfo) << "INFO: "
                                       << "Firmware upload time: " << seconds << " s" << std::endl;

    // The running stage must be echoed before the checksum is read, and either time-out throws
    // std::runtime_error.
    StagePoll(isp, kStageRunning, pollTimeout);
    ChecksumPoll(isp, expectedChecksum, pollTimeout);
}

}  // namespace IspFirmware
