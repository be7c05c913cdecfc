// The simulated AP1302 refuses what the ISP refuses: boot stages out of order or
// before their work is done, PLL settings that do not fit the link, registers that
// need an atomic update written outside one, and handshakes out of order.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simcam/Ap1302Model.h"

namespace {

using simcam::Ap1302Model;
using R = simcam::Ap1302Registers;

// The 800 Mbit/s record of the CSI PLL table (795.429 Mbit/s), in register order.
constexpr std::uint32_t kPll800[12] = {0x300000, 0x2F0301, 0x3A0600, 0x10003, 0x10003, 0x10000,
                                       0x10005,  0x30000,  0x10003,  124,     0x2D,    0x100FF};

// Fixture with a fresh "Brixmo" model and a 20000-byte image; the helpers send each word most
// significant byte first, and Upload follows the loader's stage order, so each test changes only
// the one step it checks.
class Ap1302 : public ::testing::Test {
public:
    // 0x1234 goes out as the bytes 0x12, 0x34.
    void Write16(std::uint16_t address, std::uint16_t value) {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        isp.Write(address, bytes, 2);
    }
    void Write32(std::uint16_t address, std::uint32_t value) {
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                       static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        isp.Write(address, bytes, 4);
    }
    std::uint16_t Read16(std::uint16_t address) {
        std::uint8_t bytes[2] = {};
        isp.Read(address, bytes, 2);
        // The first byte read is the high one: bytes 0x12, 0x34 give 0x1234.
        return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    }
    // Bootdata through the window, `length` bytes of the image from `offset`.
    void Bootdata(std::size_t offset, std::size_t length) {
        // The address wraps inside the window. A run that starts 10 bytes before the window's end
        // with a length of 30 is sent as 10 bytes at the end, then 20 bytes from the window's
        // start.
        for (std::size_t done = 0; done < length;) {
            const std::size_t at = (offset + done) % R::kBootdataWindowSize;
            const std::size_t piece = std::min(length - done, R::kBootdataWindowSize - at);
            isp.Write(static_cast<std::uint16_t>(R::kBootdataWindow + at), image.data() + offset + done, piece);
            done += piece;
        }
    }
    void WritePlls(const std::uint32_t (&values)[12]) {
        for (std::size_t i = 0; i < 12; ++i) {
            Write32(R::kPllRegisters[i], values[i]);
        }
    }
    // The loader's order: clear, bootdata to the PLL offset, 1, PLLs, 2, the rest, 0xFFFF.
    void Upload(const std::uint32_t (&plls)[12] = kPll800) {
        // The checksum is cleared before any bootdata; the "not cleared first" case below shows
        // that skipping this spoils the reported checksum.
        Write16(R::kBootdataChecksum, 0);
        Bootdata(0, isp.pllOffset);
        Write16(R::kBootdataStage, 1);
        WritePlls(plls);
        Write16(R::kBootdataStage, 2);
        Bootdata(isp.pllOffset, image.size() - isp.pllOffset);
        Write16(R::kBootdataStage, 0xFFFF);
    }

    Ap1302Model isp{"Brixmo"};
    // Byte i and byte i+8192 agree in i*7 modulo 256 (8192*7 = 224*256), so only the i/251 term
    // tells two 8 KiB pages apart: byte 0 is 0, byte 8192 is 32. This is why swapping pages still
    // changes the image.
    std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> bytes(20000);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        }
        return bytes;
    }();
};

TEST_F(Ap1302, BootStagesAreTakenOnlyInOrderAndWhenTheirWorkIsDone) {
    struct Case {
        const char* name;
        std::function<void(Ap1302&)> steps;
        std::uint16_t stage;  // BOOTDATA_STAGE read back afterwards
    };
    // A copy of kPll800 with one entry replaced, returned as a vector so the lambdas made by
    // withPlls can capture it by value.
    auto pll = [](std::size_t index, std::uint32_t value) {
        std::uint32_t values[12];
        std::copy(std::begin(kPll800), std::end(kPll800), values);
        values[index] = value;
        return std::vector<std::uint32_t>(values, values + 12);
    };
    auto toStage1 = [](Ap1302& t) {
        t.Write16(R::kBootdataChecksum, 0);
        t.Bootdata(0, t.isp.pllOffset);
        t.Write16(R::kBootdataStage, 1);
    };
    // Only the first `count` PLL registers are written, so a count of 11 leaves the last one
    // unwritten before stage 2 is requested.
    auto withPlls = [&](std::vector<std::uint32_t> values, std::size_t count) {
        return [=](Ap1302& t) {
            toStage1(t);
            for (std::size_t i = 0; i < count; ++i) {
                t.Write32(R::kPllRegisters[i], values[i]);
            }
            t.Write16(R::kBootdataStage, 2);
        };
    };
    const Case cases[] = {
        {"stage 1 before any bootdata", [](Ap1302& t) { t.Write16(R::kBootdataStage, 1); }, 0},
        {"stage 1 short of the PLL offset",
         [](Ap1302& t) {
             t.Bootdata(0, t.isp.pllOffset - 2);
             t.Write16(R::kBootdataStage, 1);
         },
         0},
        {"stage 1 past the PLL offset",
         [](Ap1302& t) {
             t.Bootdata(0, t.isp.pllOffset + 2);
             t.Write16(R::kBootdataStage, 1);
         },
         0},
        {"stage 2 straight from 0",
         [](Ap1302& t) {
             t.Bootdata(0, t.isp.pllOffset);
             t.WritePlls(kPll800);
             t.Write16(R::kBootdataStage, 2);
         },
         0},
        {"stage 1 at the PLL offset", toStage1, 1},
        {"stage 2 with all PLL registers", withPlls(pll(0, kPll800[0]), 12), 2},
        {"stage 2 with one PLL register missing", withPlls(pll(0, kPll800[0]), 11), 1},
        {"stage 2 with a wrong CPU divider", withPlls(pll(3, 0x10004), 12), 1},
        {"stage 2 with the SPI divider's field value", withPlls(pll(9, 62), 12), 1},
        {"stage 2 with another rate's PLL", withPlls(pll(2, 0x390400), 12), 1},
        {"0xFFFF before the PLL stage",
         [&](Ap1302& t) {
             toStage1(t);
             t.Write16(R::kBootdataStage, 0xFFFF);
         },
         1},
        {"0xFFFF without the rest of the image",
         [&](Ap1302& t) {
             withPlls(pll(0, kPll800[0]), 12)(t);
             t.Write16(R::kBootdataStage, 0xFFFF);
         },
         2},
        {"stage 0 again after stage 1",
         [](Ap1302& t) {
             t.Write16(R::kBootdataChecksum, 0);
             t.Bootdata(0, t.isp.pllOffset);
             t.Write16(R::kBootdataStage, 1);
             t.Write16(R::kBootdataStage, 0);
         },
         1},
        {"the whole upload in order", [](Ap1302& t) { t.Upload(); }, 0xFFFF},
    };
    // Each case starts from Reset, so no case inherits another's stage. The firmware must run
    // exactly when the stage reads back 0xFFFF.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        isp.Reset();
        c.steps(*this);
        EXPECT_EQ(Read16(R::kBootdataStage), c.stage);
        EXPECT_EQ(isp.FirmwareRunning(), c.stage == 0xFFFF);
    }
}

TEST_F(Ap1302, PllRegistersMustFitTheLinksLaneRate) {
    // The registers still hold the 800 Mbit/s record, which does not fit 1200 Mbit/s, so stage 2
    // is refused and the stage stays at 1.
    isp.laneDatarateMbps = 1200.0;  // record 330, not the 800 Mbit/s one
    Upload();
    EXPECT_EQ(Read16(R::kBootdataStage), 1);
}

TEST_F(Ap1302, ALinkJustBelowAKeyRunsAtTheKeysRecord) {
    // A 124,444,444 Hz link carries 248.888888 Mbit/s per lane: the table's key
    // 248.889 is that rate rounded to 1 kbit/s, so its record (not 246.857's) fits.
    constexpr std::uint32_t kPll248889[12] = {0x300000, 0x2F0301, 0x230200, 0x30007, 0x10003, 0x10000,
                                              0x10005,  0x30007,  0x10003,  124,     0x2D,    0x100FF};
    // 2 * 124444444 / 1e6 = 248.888888, which is just below the key 248.889.
    isp.laneDatarateMbps = 2.0 * 124444444 / 1e6;
    Upload(kPll248889);
    EXPECT_EQ(Read16(R::kBootdataStage), 0xFFFF);
}

TEST_F(Ap1302, ChecksumIsOfTheImageAsUploadedAndShowsOneReadLate) {
    // The expected value is computed over the whole image in image order, not the order in which
    // it was written.
    const std::uint16_t expected = Ap1302Model::Checksum(image.data(), image.size());
    Upload();
    EXPECT_EQ(Read16(R::kBootdataChecksum), 0) << "the first read still sees the cleared value";
    EXPECT_EQ(Read16(R::kBootdataChecksum), expected);
    EXPECT_EQ(Read16(R::kBootdataChecksum), expected);
    EXPECT_EQ(isp.BootdataBytes(), image.size());

    struct Case {
        const char* name;
        std::function<void(Ap1302&)> change;  // before the upload
    };
    const Case cases[] = {
        {"two 8 KiB pages swapped",
         [](Ap1302& t) { std::swap_ranges(t.image.begin() + 8192, t.image.begin() + 16384, t.image.begin()); }},
        {"the checksum not cleared first",
         [](Ap1302& t) {
             t.isp.Reset();
             t.Bootdata(0, t.isp.pllOffset);
             t.Write16(R::kBootdataStage, 1);
             t.WritePlls(kPll800);
             t.Write16(R::kBootdataStage, 2);
             t.Bootdata(t.isp.pllOffset, t.image.size() - t.isp.pllOffset);
             t.Write16(R::kBootdataStage, 0xFFFF);
         }},
        {"the checksum knob", [](Ap1302& t) { t.isp.faults.checksumXor = 0x0101; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        isp.Reset();
        // The image and the fault knobs are restored at the end of each case, so a swapped page or
        // a set knob does not reach the next case.
        const std::vector<std::uint8_t> original = image;
        c.change(*this);
        // The "not cleared first" case uploads by itself, so Upload runs only when the change left
        // the firmware stopped.
        if (!isp.FirmwareRunning()) {
            Upload();
        }
        ASSERT_TRUE(isp.FirmwareRunning());
        // The first read after a start still shows the older value, so it is discarded.
        Read16(R::kBootdataChecksum);
        EXPECT_NE(Read16(R::kBootdataChecksum), expected);
        image = original;
        isp.faults = simcam::Ap1302Faults();
    }
}

TEST_F(Ap1302, ChecksumKnobCanSpoilOnlyTheNextStart) {
    const std::uint16_t expected = Ap1302Model::Checksum(image.data(), image.size());
    // One spoiled upload: the first start reports ~expected, and the start after Reset reports
    // expected again.
    isp.faults.checksumFailUploads = 1;
    for (std::uint16_t reported : {static_cast<std::uint16_t>(~expected), expected}) {
        isp.Reset();
        Upload();
        Read16(R::kBootdataChecksum);
        EXPECT_EQ(Read16(R::kBootdataChecksum), reported);
    }
}

TEST_F(Ap1302, BootdataWhileWaitingForThePllsIsNotTaken) {
    Write16(R::kBootdataChecksum, 0);
    Bootdata(0, isp.pllOffset);
    Write16(R::kBootdataStage, 1);
    // The ISP is waiting for the PLLs at stage 1, so these 100 bytes are not counted and the total
    // stays at pllOffset.
    Bootdata(isp.pllOffset, 100);
    EXPECT_EQ(isp.BootdataBytes(), isp.pllOffset);
}

TEST_F(Ap1302, RegionOfInterestTakesEffectOnlyThroughAnAtomicUpdate) {
    constexpr std::uint16_t kRoiX1 = 0x2008;
    // Poke32 sets the value in effect directly, and Peek32 shows it. Write32 instead goes through
    // the ISP's atomic-update rules.
    isp.Poke32(kRoiX1, 0x4000);
    Write32(kRoiX1, 0x2000);
    EXPECT_EQ(isp.Peek32(kRoiX1), 0x4000u) << "outside an update: dropped";

    // As this test uses the register, 1 opens an update and 7 commits it; 3 with nothing open
    // applies nothing.
    Write16(R::kAtomic, 1);
    Write32(kRoiX1, 0x2000);
    EXPECT_EQ(isp.Peek32(kRoiX1), 0x4000u) << "recorded, not yet applied";
    Write16(R::kAtomic, 7);
    EXPECT_EQ(isp.Peek32(kRoiX1), 0x2000u);

    Write32(kRoiX1, 0x1000);
    Write16(R::kAtomic, 3);  // a commit without an open update
    EXPECT_EQ(isp.Peek32(kRoiX1), 0x2000u);

    // Opening while the last update is still applied is refused.
    isp.faults.atomicBusyReads = 2;
    Write16(R::kAtomic, 1);
    Write32(kRoiX1, 0x1800);
    Write16(R::kAtomic, 7);
    EXPECT_EQ(isp.Peek32(kRoiX1), 0x1800u);
    Write16(R::kAtomic, 1);
    Write32(kRoiX1, 0x1000);
    Write16(R::kAtomic, 7);
    EXPECT_EQ(isp.Peek32(kRoiX1), 0x1800u);
    EXPECT_EQ(Read16(R::kAtomic) & 1, 1);
    EXPECT_EQ(Read16(R::kAtomic) & 1, 1);
    EXPECT_EQ(Read16(R::kAtomic) & 1, 0);
}

// A stall change is done its time after the request, whether or not SYS_START is
// read meanwhile; the image output follows it. Until then bit 8 reads 1 and a
// second request is ignored. A stuck ISP never gets it done.
TEST_F(Ap1302, StallChangeIsDoneInItsTimeAndOnlyInOrder) {
    using namespace std::chrono_literals;
    constexpr std::uint16_t kRequest = 0x100;
    constexpr std::uint16_t kStalled = 0x200;
    Ap1302Model::Clock::time_point now{};
    // The model's clock is replaced so the test moves time by hand through `now`.
    isp.clock = [&now] { return now; };
    // Writing the stalled bit itself is ignored: only the request bit starts a change.
    Write16(R::kSysStart, kStalled);
    EXPECT_EQ(Read16(R::kSysStart) & kStalled, 0) << "the stall state is the ISP's own";
    Write16(R::kSysStart, kRequest);
    EXPECT_EQ(isp.Peek16(R::kSysStart), kStalled) << "no change time: done at once";

    // With a 20 ms change time, the read at 10 + 9 = 19 ms still shows both bits. Reaching 20 ms
    // completes the change with no read in between.
    isp.faults.stallChangeTime = 20ms;
    Write16(R::kSysStart, kRequest);
    EXPECT_TRUE(isp.Output().stalled);
    now += 10ms;
    Write16(R::kSysStart, kRequest);  // while the first change is in progress: ignored
    now += 9ms;
    EXPECT_EQ(Read16(R::kSysStart), kStalled | kRequest);
    now += 1ms;  // no read since
    EXPECT_FALSE(isp.Output().stalled) << "one change, done";
    EXPECT_EQ(isp.Peek16(R::kSysStart), 0);
    EXPECT_EQ(Read16(R::kSysStart), 0);
    // Exactly one read saw the change pending: the one at 19 ms.
    EXPECT_EQ(isp.BusyReads().stall, 1);

    // Done without any access in between.
    Write16(R::kSysStart, kRequest);
    now += 20ms;
    EXPECT_EQ(Read16(R::kSysStart), kStalled);
    EXPECT_EQ(isp.BusyReads().stall, 1);

    // A stuck ISP never completes the change. Even an hour later the read sees it pending, and the
    // busy count rises to 2.
    isp.faults.stallStuck = true;
    Write16(R::kSysStart, kStalled | kRequest);
    now += 1h;
    EXPECT_EQ(Read16(R::kSysStart), kStalled | kRequest);
    EXPECT_TRUE(isp.Output().stalled);
    EXPECT_EQ(isp.BusyReads().stall, 2);
}

TEST_F(Ap1302, ResetReturnsToPowerOn) {
    // A full upload, then Reset: the stage reads 0 again, and a second upload succeeds, so Reset
    // leaves no boot state behind.
    Upload();
    isp.Reset();
    EXPECT_EQ(Read16(R::kBootdataStage), 0);
    EXPECT_FALSE(isp.FirmwareRunning());
    Upload();
    EXPECT_EQ(Read16(R::kBootdataStage), 0xFFFF);
}

}  // namespace
