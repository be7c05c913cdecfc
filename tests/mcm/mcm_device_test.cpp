// McmDevice and its devices against the simulated module microcontroller,
// reached through the driver bridge.
#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "mcm/LogStream.h"
#include "mcm/McmDevice.h"
#include "mcm/McmVersion.h"
#include "simcam/Simcam.h"
#include "v4lx/HalvikCameraDriverBridge.h"

namespace {

using simcam::Microcontroller;

constexpr std::uint16_t B = Microcontroller::kBlock;

// Each test gets a fresh simulated camera and quieter console logging. The saved log settings are
// restored in TearDown.
class McmDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        simcam::RemoveAllNodes();
        node_ = simcam::AddCamera("Brixmo", "/dev/video0");
        saved_ = GetMcmLogSettings();
        McmLogSettings quiet;
        quiet.consoleLevel = 2;
        SetMcmLogSettingsForTesting(quiet);
    }
    void TearDown() override {
        SetMcmLogSettingsForTesting(saved_);
        simcam::RemoveAllNodes();
    }

    // Each call makes a new bridge onto the simulated node.
    std::shared_ptr<IMcmBridge> Bridge() { return std::make_shared<HalvikCameraDriverBridge>("/dev/video0"); }
    Microcontroller& Mcm() { return node_->mcm; }
    // Every transfer at exactly this address fails with EIO. This replaces all of the node's
    // faults, and later SetFaults({}) calls clear it again.
    void FailTransfersAt(std::uint16_t address) {
        simcam::Faults f;
        f.transferFault = [address](const simcam::TransferLogEntry& t) { return t.address == address ? EIO : 0; };
        node_->SetFaults(f);
    }

    std::shared_ptr<simcam::Node> node_;

private:
    McmLogSettings saved_;
};

TEST_F(McmDeviceTest, OpensTheDefaultModule) {
    McmDevice mcm(Bridge());
    EXPECT_EQ(mcm.GetFirmwareVersion(), "p=simcam/s=r/v=2.1/h=0");

    AbrmDevice abrm = mcm.CreateAbrmDevice();
    EXPECT_EQ(abrm.GetModelName(), "Brixmo");
    EXPECT_EQ(abrm.GetManufacturerName(), "Trelk");
    abrm.SetUserDefinedName("left");
    EXPECT_EQ(abrm.GetUserDefinedName(), "left");
    // A short name is stored zero-padded in the 64-byte field.
    std::vector<std::uint8_t> field(64, 0);
    std::copy_n("left", 4, field.begin());
    EXPECT_EQ(Mcm().Peek(AbrmDevice::kUserDefinedName, 64), field);
    // A 70-character name is cut to the field's 64 bytes, and that is also what reads back.
    abrm.SetUserDefinedName(std::string(70, 'n'));
    EXPECT_EQ(Mcm().Peek(AbrmDevice::kUserDefinedName, 64), std::vector<std::uint8_t>(64, 'n'));
    EXPECT_EQ(abrm.GetUserDefinedName(), std::string(64, 'n'));

    // The ISP's three windows.
    BusDevice isp = mcm.CreateI2cDevice(0x3C);
    // These are the first and last two bytes of each of the ISP's three windows. raw[0] being 0xA5
    // confirms that the high byte is first.
    for (std::uint16_t address : {0x0000, 0x9FFE, 0xE000, 0xE0FE, 0xF000, 0xF0FE}) {
        isp.Write16(address, 0xA55A);
        std::uint8_t raw[2];
        Mcm().Isp().Read(address, raw, 2);
        EXPECT_EQ(raw[0], 0xA5) << std::hex << address;
        std::uint16_t back = 0;
        isp.Read16(address, &back);
        EXPECT_EQ(back, 0xA55A) << std::hex << address;
    }

    BusDevice memory = mcm.CreateSectionDevice(0);
    memory.Write32(4, 0x01020304);
    // Section 0's device address 4 lands 4 bytes into the microcontroller's memory window.
    EXPECT_EQ(Mcm().Peek32(Microcontroller::kMemoryWindow + 4), 0x01020304u);
    // Neither section 1 nor I2C device 0x10 exists on this module.
    EXPECT_THROW(mcm.CreateSectionDevice(1), std::runtime_error);
    EXPECT_THROW(mcm.CreateI2cDevice(0x10), std::runtime_error);

    TriggerDevice trigger = mcm.CreateTriggerDevice();
    trigger.SetField8(0xCAFEF00D);
    EXPECT_EQ(Mcm().Peek32(Microcontroller::kTriggerSection + 8), 0xCAFEF00Du);
    // A raw 2 at offset 20 does not count as set. Only the value SetField20(true) writes does.
    Mcm().Poke16(Microcontroller::kTriggerSection + 20, 2);
    EXPECT_FALSE(trigger.IsField20Set());
    trigger.SetField20(true);
    EXPECT_TRUE(trigger.IsField20Set());
    Mcm().Poke16(Microcontroller::kTriggerSection + 28, 0x1234);
    EXPECT_EQ(trigger.GetField28(), 0x1234);

    mcm.Reset();
    EXPECT_EQ(Mcm().ResetCount(), 1);
}

TEST_F(McmDeviceTest, TransferLimitsShapeLaterTransfers) {
    // The limits are set before construction because McmDevice reads them from the module while it
    // is being constructed.
    Mcm().SetTransferLimits(4, 16);
    McmDevice mcm(Bridge());
    BusDevice isp = mcm.CreateI2cDevice(0x3C);
    node_->ClearTransfers();
    // With a write limit of 4, the eight bytes go as two writes, at 0x4100 and 0x4104.
    isp.Write64(0x0100, 0x1122334455667788ull);
    std::uint32_t v = 0;
    isp.Read32(0x0100, &v);  // the ISP's reads go two bytes at a time
    const auto transfers = node_->Transfers();
    ASSERT_EQ(transfers.size(), 4u);
    EXPECT_EQ(transfers[0].data.size(), 4u);
    EXPECT_EQ(transfers[1].address, 0x4104);
    EXPECT_EQ(transfers[2].length, 2u);
    // The read returns the first four bytes written, most significant first.
    EXPECT_EQ(v, 0x11223344u);
}

TEST_F(McmDeviceTest, LimitReadFailureMeansNoLimit) {
    // Only the read of the limit at B+24 fails, and the faults are cleared once construction is
    // done.
    FailTransfersAt(B + 24);
    McmDevice mcm(Bridge());
    node_->SetFaults({});
    const auto firmwareReads = [&] {
        int n = 0;
        for (const auto& t : node_->Transfers()) {
            // The firmware text at B+80 up to B+316 is 236 bytes. A single transfer there means
            // the failed limit read left that read unsplit.
            n += t.address >= B + 80 && t.address < B + 316;
        }
        return n;
    };
    EXPECT_EQ(firmwareReads(), 1);  // 236 bytes in one call
}

// Transfers the microcontroller refuses reach the caller as the channel's error,
// and the channel is free for the next transfer.
TEST_F(McmDeviceTest, RefusedTransfersFailWithTheChannelsError) {
    struct Case {
        const char* name;
        std::function<void(AbrmDevice&, IMcmBridge&)> transfer;
        const char* error;
    };
    const Case cases[] = {
        {"read-only register", [](AbrmDevice& d, IMcmBridge&) { d.Write32(0x0000, 0x00020000); },
         "send(): ioctl() failed: Permission denied"},
        {"read-only text", [](AbrmDevice& d, IMcmBridge&) { d.WriteBlock(0x0044, "Other", 5); },
         "send(): ioctl() failed: Permission denied"},
        {"longer than the microcontroller takes",
         [](AbrmDevice& d, IMcmBridge&) {
             const std::vector<std::uint8_t> name(64, 'n');
             d.WriteBlock(0x0184, name.data(), 64);
         },
         "send(): ioctl() failed: Invalid argument"},
        {"across the end of the register space",
         [](AbrmDevice&, IMcmBridge& channel) {
             // Uses the raw channel: 32 bytes from 0xFFF0 run past 0xFFFF. The lock is released on
             // the way out of a throw so the next case can use the channel.
             std::uint8_t bytes[32];
             channel.lock();
             try {
                 channel.read(0xFFF0, bytes, sizeof bytes);
             } catch (...) {
                 channel.unlock();
                 throw;
             }
             channel.unlock();
         },
         "send(): ioctl() failed: Invalid argument"},
    };
    // A microcontroller that takes writes of up to 32 bytes, whose write limit
    // reads as none.
    Mcm().SetTransferLimits(32, 256);
    // With the write limit read failing, the device does not split writes. That lets the 64-byte
    // write reach the microcontroller, which only takes 32 bytes.
    FailTransfersAt(B + 20);
    std::shared_ptr<IMcmBridge> channel = Bridge();
    McmDevice mcm(channel);
    node_->SetFaults({});
    AbrmDevice abrm = mcm.CreateAbrmDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.transfer(abrm, *channel);
            ADD_FAILURE() << "carried";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // A normal read after each refusal shows the failed transfer did not leave the channel
        // locked.
        EXPECT_EQ(abrm.GetModelName(), "Brixmo");
    }
}

// When `error` is null, construction must succeed and the firmware text must equal `firmware`.
// Otherwise `error` is the exact exception text.
struct ConstructionCase {
    const char* name;
    std::function<void(Microcontroller&, simcam::Node&)> setUp;
    const char* error;  // null: constructs
    std::string firmware;
};

class McmConstruction : public McmDeviceTest, public ::testing::WithParamInterface<ConstructionCase> {};

TEST_P(McmConstruction, FromTheModuleState) {
    const ConstructionCase& c = GetParam();
    // The module is changed before construction, because the constructor reads the version, base,
    // limits and firmware.
    c.setUp(Mcm(), *node_);
    if (c.error == nullptr) {
        McmDevice mcm(Bridge());
        EXPECT_EQ(mcm.GetFirmwareVersion(), c.firmware);
        return;
    }
    try {
        McmDevice mcm(Bridge());
        FAIL() << "constructed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.error);
    }
}

// Same effect as FailTransfersAt, but usable from the case lambdas, which get only the node.
void FailAt(simcam::Node& node, std::uint16_t address) {
    simcam::Faults f;
    f.transferFault = [address](const simcam::TransferLogEntry& t) { return t.address == address ? EIO : 0; };
    node.SetFaults(f);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, McmConstruction,
    ::testing::Values(
        ConstructionCase{"Minor3", [](Microcontroller& m, simcam::Node&) { m.SetInterfaceVersion(2, 3); }, nullptr,
                         "p=simcam/s=r/v=2.1/h=0"},
        ConstructionCase{"Older", [](Microcontroller& m, simcam::Node&) { m.SetInterfaceVersion(1, 5); },
                         "XOLM version mismatch, expected 2.0, connected: 1.5", ""},
        ConstructionCase{"Newer", [](Microcontroller& m, simcam::Node&) { m.SetInterfaceVersion(3, 0); },
                         "XOLM version mismatch, expected 2.0, connected: 3.0", ""},
        ConstructionCase{"EmptyFirmware", [](Microcontroller& m, simcam::Node&) { m.SetFirmwareVersion(""); }, nullptr,
                         ""},
        ConstructionCase{"FullFirmware",
                         [](Microcontroller& m, simcam::Node&) { m.SetFirmwareVersion(std::string(300, 'x')); },
                         nullptr, std::string(236, 'x')},
        ConstructionCase{"WriteLimitUnreadable", [](Microcontroller&, simcam::Node& n) { FailAt(n, B + 20); }, nullptr,
                         "p=simcam/s=r/v=2.1/h=0"},
        ConstructionCase{"BaseUnreadable", [](Microcontroller&, simcam::Node& n) { FailAt(n, 0x1D8); },
                         "send(): ioctl() failed: Input/output error", ""},
        ConstructionCase{"VersionUnreadable", [](Microcontroller&, simcam::Node& n) { FailAt(n, B); },
                         "send(): ioctl() failed: Input/output error", ""},
        ConstructionCase{"ShortReads",
                         [](Microcontroller&, simcam::Node& n) {
                             simcam::Faults f;
                             f.shortReadBy = 1;
                             n.SetFaults(f);
                         },
                         "read(): receive() failed: Read incomplete - requested bytes (8) != received bytes (7)", ""},
        ConstructionCase{"NoPrivateControls",
                         [](Microcontroller&, simcam::Node& n) {
                             simcam::Faults f;
                             f.noPrivateControls = true;
                             n.SetFaults(f);
                         },
                         "send(): ioctl() failed: Invalid argument", ""}),
    [](const ::testing::TestParamInfo<ConstructionCase>& info) { return info.param.name; });

// `corrupt` edits the module after construction. `error` is the exact text the walk must throw.
struct TableCase {
    const char* name;
    std::function<void(Microcontroller&)> corrupt;
    const char* error;
};

class SectionTable : public McmDeviceTest, public ::testing::WithParamInterface<TableCase> {};

// The table is corrupted after McmDevice exists, and the lookup still sees the damage. So the walk
// reads the table when a device is created.
TEST_P(SectionTable, WalkStaysBoundedAndReportsBadRecords) {
    const TableCase& c = GetParam();
    McmDevice mcm(Bridge());
    c.corrupt(Mcm());
    try {
        mcm.CreateI2cDevice(0x10);  // no such device: walks the whole table
        FAIL() << "found a device";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.error);
    }
}

// B+316 holds the table's size. A size of 0 yields no records, and 0xF000 runs past the register
// space. A record of length 0 could never advance the walk, so it is refused. So is a record whose
// length runs past the space.
INSTANTIATE_TEST_SUITE_P(
    Records, SectionTable,
    ::testing::Values(
        TableCase{"Intact", [](Microcontroller&) {}, "Could not find requested MCM section of type 6."},
        TableCase{"EmptyTable", [](Microcontroller& m) { m.Poke32(B + 316, 0); },
                  "Could not find requested MCM section of type 6."},
        TableCase{"ZeroLengthRecord", [](Microcontroller& m) { m.Poke16(Microcontroller::kTriggerSection, 0); },
                  "Bad MCM section table: record at 0x15c has length 0."},
        TableCase{"SizePastSpace", [](Microcontroller& m) { m.Poke32(B + 316, 0xF000); },
                  "Bad MCM section table: size 0xf000 reaches past the register space."},
        TableCase{"RecordPastSpace", [](Microcontroller& m) { m.Poke16(Microcontroller::kMemorySection, 0xFFF0); },
                  "Bad MCM section table: record at 0x17a of length 0xfff0 reaches past the register space."}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

TEST_F(McmDeviceTest, SectionsWithAnotherMajorAreSkipped) {
    Mcm().Poke16(Microcontroller::kMemorySection + 4, 0x0200);  // version 2.0
    McmDevice mcm(Bridge());
    // A section whose major version differs from 1 is passed over as though it were absent.
    EXPECT_THROW(mcm.CreateSectionDevice(0), std::runtime_error);
    Mcm().Poke16(Microcontroller::kMemorySection + 4, 0x0107);
    EXPECT_NO_THROW(mcm.CreateSectionDevice(0));
}

TEST_F(McmDeviceTest, TriggerFieldsBeyondAShortSectionAreRefused) {
    // Cuts the trigger section to 20 bytes.
    Mcm().Poke16(Microcontroller::kTriggerSection, 20);
    Mcm().Poke16(Microcontroller::kTriggerSection + 20, 10);  // a filler record keeps the walk aligned
    McmDevice mcm(Bridge());
    TriggerDevice trigger = mcm.CreateTriggerDevice();
    // Offsets 16 to 19 still lie inside the 20-byte section.
    trigger.SetField16(0x01020304);  // the section's last four bytes
    EXPECT_EQ(trigger.GetField16(), 0x01020304u);
    node_->ClearTransfers();
    // Offset 20 starts at the section's end: its two bytes are the next record's length.
    EXPECT_THROW(trigger.SetField20(true), std::range_error);
    EXPECT_THROW(trigger.IsField20Set(), std::range_error);
    EXPECT_THROW(trigger.GetField22(), std::range_error);
    // Each of these refusals happens before any transfer.
    EXPECT_TRUE(node_->Transfers().empty());
    // The filler's length bytes, 10 stored high byte first, are untouched.
    EXPECT_EQ(Mcm().Peek(Microcontroller::kTriggerSection + 20, 2), (std::vector<std::uint8_t>{0, 10}));
}

TEST_F(McmDeviceTest, IspAccessesPastAWindowEndReachNothing) {
    McmDevice mcm(Bridge());
    BusDevice isp = mcm.CreateI2cDevice(0x3C);  // device 0x0000-0x9FFF, then 0xE000-0xE0FF
    isp.Write16(0xE000, 0x1234);
    isp.Write16(0x9FFE, 0xABCD);
    node_->ClearTransfers();

    std::uint16_t v16 = 0x5555;
    // 0xA000 lies in the gap between the windows, and a 2-byte read at 0x9FFF runs one byte past
    // the first window.
    EXPECT_THROW(isp.Read16(0xA000, &v16), std::range_error);
    EXPECT_THROW(isp.Read16(0x9FFF, &v16), std::range_error);
    // A refused read leaves the destination as it was.
    EXPECT_EQ(v16, 0x5555);
    // Four bytes at 0x9FFE need 0xA000 and 0xA001, which lie outside the window.
    EXPECT_THROW(isp.Write32(0x9FFE, 0xDEADBEEF), std::range_error);
    std::uint8_t block[4] = {};
    EXPECT_THROW(isp.WriteBlock(0x9FFE, block, 4), std::range_error);
    EXPECT_TRUE(node_->Transfers().empty());

    std::uint8_t raw[2];
    Mcm().Isp().Read(0xE000, raw, 2);
    EXPECT_EQ(raw[0] << 8 | raw[1], 0x1234);
    Mcm().Isp().Read(0x9FFE, raw, 2);
    EXPECT_EQ(raw[0] << 8 | raw[1], 0xABCD);
}

TEST_F(McmDeviceTest, DevicesOutliveTheHandleAndMovedHandlesFail) {
    auto mcm = std::make_unique<McmDevice>(Bridge());
    BusDevice isp = mcm->CreateI2cDevice(0x3C);
    // The device created earlier stays usable after its handle has been moved from and destroyed.
    McmDevice other(std::move(*mcm));
    for (auto op : std::vector<std::function<void()>>{[&] { mcm->Reset(); }, [&] { mcm->GetFirmwareVersion(); },
                                                      [&] { mcm->CreateAbrmDevice(); }}) {
        try {
            op();
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            // Every operation on a moved-from McmDevice throws this text.
            EXPECT_STREQ(e.what(), "McmDevice no longer exists.");
        }
    }
    mcm.reset();
    // Move assignment into `other`, after the original handle has been destroyed.
    other = McmDevice(Bridge());
    isp.Write8(0x20, 1);
    TriggerDevice trigger = other.CreateTriggerDevice();
    TriggerDevice moved(std::move(trigger));
    try {
        trigger.GetField6();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TriggerDevice no longer exists.");
    }
}

TEST(McmVersion, ChecksAndParses) {
    // The expected major and minor come first and the connected ones second. The majors must be
    // equal and the connected minor must be at least the expected one, so 1.1 fails against 1.2.
    EXPECT_TRUE(CheckVersion(2, 0, 2, 3));
    EXPECT_FALSE(CheckVersion(2, 0, 1, 5));
    EXPECT_FALSE(CheckVersion(2, 0, 3, 0));
    EXPECT_FALSE(CheckVersion(1, 2, 1, 1));

    // Each slash-separated key=value field goes to its member, and v's two parts become major and
    // minor.
    McmVersionRecord r = ExtractVersionstring("p=abc/s=r/v=2.7/h=12ff");
    EXPECT_EQ(r.p, "abc");
    EXPECT_EQ(r.s, "r");
    EXPECT_EQ(r.v, "2.7");
    EXPECT_EQ(r.h, "12ff");
    EXPECT_EQ(r.major, 2);
    EXPECT_EQ(r.minor, 7);
    // This string, with s=d and no h field, gives -1 for both numbers and an empty h, even though
    // its v field reads 2.7.
    r = ExtractVersionstring("p=abc/s=d/v=2.7/x=1");
    EXPECT_EQ(r.major, -1);
    EXPECT_EQ(r.minor, -1);
    EXPECT_EQ(r.h, "");
}

}  // namespace
