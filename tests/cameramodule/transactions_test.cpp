// Atomic updates, the stall handshake and image-sensor register access through
// the ISP's DMA engine, on the simulated AP1302.
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "CameraModuleTestAccess.h"
#include "SimulatedCamera.h"
#include "support/ScopedIspWaitLimits.h"

namespace {

using simcam::Ap1302Registers;

// A short limit for the waits on ATOMIC and SYS_START where the ISP never gets
// done, and the most polls one such wait makes: a read on entry and one after
// each 10 ms sleep. (Waits that end are left their full limit: a loaded machine
// may stretch a few 10 ms sleeps past a short one.)
constexpr std::chrono::milliseconds kShortIspWait(50);
constexpr int kPollsPerWait = kShortIspWait / std::chrono::milliseconds(10) + 1;

// How long a slow ISP takes for a stall change, and the most busy reads a wait
// that starts with it can make (each poll but the first comes 10 ms or more after
// the one before, and every busy one comes before the change is done).
constexpr std::chrono::milliseconds kStallChange(100);
constexpr int kPollsPerStallChange = kStallChange / std::chrono::milliseconds(10) + 1;

class TransactionsTest : public SimulatedCameraTest {
protected:
    void SetUp() override {
        SimulatedCameraTest::SetUp();
        module = std::make_unique<CameraModuleAP1302>(mcm, csi);
        access = std::make_unique<CameraModuleAP1302TestAccess>(*module);
    }
    void TearDown() override {
        access.reset();
        module.reset();
        SimulatedCameraTest::TearDown();
    }

    // ISP reads of one register since the transfer log was cleared.
    std::size_t ReadsOf(std::uint16_t ispAddress) {
        std::size_t n = 0;
        for (const auto& t : node->Transfers()) {
            // ISP device addresses 0x0000-0x9FFF sit at CCI 0x4000 upwards.
            if (t.kind == simcam::TransferLogEntry::kRead && t.address == 0x4000 + ispAddress) {
                ++n;
            }
        }
        return n;
    }

    std::size_t DmaCommands(unsigned command) {
        std::size_t n = 0;
        for (unsigned v : Writes16(Ap1302Registers::kDmaCtrl)) {
            n += v == command ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<CameraModuleAP1302> module;
    std::unique_ptr<CameraModuleAP1302TestAccess> access;
};

TEST_F(TransactionsTest, AtomicUpdateOpensAndCommitsByAcquisitionState) {
    access->BeginAtomicUpdate();
    access->CommitAtomicUpdate();
    access->SetAcquisitionActive(true);
    access->BeginAtomicUpdate();
    access->CommitAtomicUpdate();
    EXPECT_EQ(Writes16(Ap1302Registers::kAtomic), (std::vector<unsigned>{1, 7, 1, 3}));
}

TEST_F(TransactionsTest, AtomicUpdateWaitsWhileTheIspApplies) {
    Isp().faults.atomicBusyReads = 3;
    access->BeginAtomicUpdate();
    access->CommitAtomicUpdate();  // ISP busy for three reads
    node->ClearTransfers();
    const auto start = std::chrono::steady_clock::now();
    access->BeginAtomicUpdate();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(ReadsOf(Ap1302Registers::kAtomic), 4u);
    EXPECT_EQ(Writes16(Ap1302Registers::kAtomic).back(), 1u);
}

TEST_F(TransactionsTest, StreamingSwitchRequestsAChangeOnlyWhenNeeded) {
    struct Case {
        bool stalledBefore;
        bool on;
        bool requested;
    };
    const Case cases[] = {{false, true, false}, {false, false, true}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stalledBefore) + std::to_string(c.on));
        Isp().Poke16(Ap1302Registers::kSysStart, c.stalledBefore ? 0x0200 : 0x0000);
        Isp().ClearWrites();
        EXPECT_EQ(access->SetStreaming(c.on), c.requested);
        EXPECT_EQ(Writes16(Ap1302Registers::kSysStart).size(), c.requested ? 1u : 0u);
        EXPECT_EQ(access->IsStalled(), !c.on);
    }
}

TEST_F(TransactionsTest, StallChangeInProgressIsWaitedFor) {
    Isp().faults.stallChangeTime = kStallChange;
    access->ToggleStallState();  // request accepted, the ISP busy with it
    node->ClearTransfers();
    const int busyBefore = Isp().BusyReads().stall;
    EXPECT_FALSE(access->SetStreaming(false));  // waits, then finds it stalled
    EXPECT_TRUE(access->IsStalled());
    const int busy = Isp().BusyReads().stall - busyBefore;
    EXPECT_GE(busy, 1);
    EXPECT_LE(busy, kPollsPerStallChange);
    // The busy polls, the idle one, bit 9, and IsStalled.
    EXPECT_EQ(ReadsOf(Ap1302Registers::kSysStart), static_cast<std::size_t>(busy) + 3);
}

// The switch requests its change and returns: the ISP finishes it in its own
// time, and the next switch waits at its start for what is left of it.
TEST_F(TransactionsTest, SwitchLeavesItsChangeToTheNextSwitch) {
    Isp().faults.stallChangeTime = kStallChange;
    const int busyBefore = Isp().BusyReads().stall;
    EXPECT_TRUE(access->SetStreaming(false));
    EXPECT_EQ(Isp().BusyReads().stall, busyBefore) << "the switch waited for its own change";
    EXPECT_EQ(Isp().Peek16(Ap1302Registers::kSysStart) & 0x0100, 0x0100) << "change in progress";

    EXPECT_TRUE(access->SetStreaming(true));
    const int waited = Isp().BusyReads().stall - busyBefore;
    EXPECT_GE(waited, 1);
    EXPECT_LE(waited, kPollsPerStallChange);

    // With nobody reading, the change is done in its time: the next switch finds
    // the ISP idle and streaming.
    std::this_thread::sleep_for(kStallChange);
    EXPECT_EQ(Isp().Peek16(Ap1302Registers::kSysStart) & 0x0300, 0) << "streaming, no change in progress";
    EXPECT_TRUE(access->SetStreaming(false));
    EXPECT_EQ(Isp().BusyReads().stall - busyBefore, waited);
}

// An ISP that never finishes a change fails the step that waits for it, after
// one wait's polls, and the step goes no further.
TEST_F(TransactionsTest, IspBusyPastTheLimitFailsTheWaitingStep) {
    const ScopedIspWaitLimits shortWaits({kShortIspWait, IspWaitLimits().moduleReset});
    struct Case {
        const char* name;
        std::function<void()> arrange;  // leaves the ISP busy for ever
        std::function<void()> act;      // the step that waits
        const char* error;
        std::uint16_t reg;   // the busy register
        std::size_t writes;  // writes the step makes to it
    };
    const Case cases[] = {
        {"AtomicUpdateNeverApplied",
         [&] {
             Isp().faults.atomicBusyReads = -1;
             access->BeginAtomicUpdate();
             access->CommitAtomicUpdate();
         },
         [&] { access->BeginAtomicUpdate(); }, "ISP atomic update did not complete: ATOMIC still busy after 0.05 s",
         Ap1302Registers::kAtomic, 0},
        {"EarlierStallChangeNeverDone",
         [&] {
             Isp().faults.stallStuck = true;
             access->ToggleStallState();
         },
         [&] { access->SetStreaming(true); }, "ISP stall request did not complete: SYS_START still busy after 0.05 s",
         Ap1302Registers::kSysStart, 0},
        {"OwnEarlierStallChangeNeverDone",
         [&] {
             Isp().faults.stallStuck = true;
             EXPECT_TRUE(access->SetStreaming(false));
         },
         [&] { access->SetStreaming(true); }, "ISP stall request did not complete: SYS_START still busy after 0.05 s",
         Ap1302Registers::kSysStart, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Isp().faults = simcam::Ap1302Faults();
        Isp().Reset();
        c.arrange();
        Isp().ClearWrites();
        const simcam::Ap1302BusyReads before = Isp().BusyReads();
        try {
            c.act();
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        const bool atomic = c.reg == Ap1302Registers::kAtomic;
        const int polls = atomic ? Isp().BusyReads().atomic - before.atomic : Isp().BusyReads().stall - before.stall;
        EXPECT_GE(polls, 1);
        EXPECT_LE(polls, kPollsPerWait);
        EXPECT_EQ(Writes16(c.reg).size(), c.writes);
    }
}

TEST_F(TransactionsTest, ToggleDuringAStallActionWarnsAndWritesAnyway) {
    Isp().faults.stallChangeTime = std::chrono::hours(1);  // in progress for the rest of the test
    access->ToggleStallState();
    Isp().ClearWrites();
    const std::string log = CaptureLog([&] { access->ToggleStallState(); });
    EXPECT_NE(log.find("WARNING: Toggling stall during active stall action.\n"), std::string::npos) << log;
    EXPECT_EQ(Writes16(Ap1302Registers::kSysStart).size(), 1u);
}

TEST_F(TransactionsTest, SensorRegisterTransfersByDataWidth) {
    Isp().sensorRegisters[0x301A] = 0xBEEF;
    const std::uint16_t sip = simcam::Ap1302Model::kSensorSipValue;
    EXPECT_EQ(access->ReadSensorReg(0x301A), 0xBEEF);
    EXPECT_EQ(Isp().Peek32(Ap1302Registers::kDmaSize), 2u);
    EXPECT_EQ(Isp().Peek32(Ap1302Registers::kDmaSource), std::uint32_t{sip} << 16 | 0x301A);
    EXPECT_EQ(Writes16(Ap1302Registers::kDmaCtrl), (std::vector<unsigned>{0x32}));

    access->WriteSensorReg(0x3020, 0x1234);
    EXPECT_EQ(Isp().sensorRegisters[0x3020], 0x1234);
    EXPECT_EQ(Isp().Peek32(Ap1302Registers::kDmaDestination), std::uint32_t{sip} << 16 | 0x3020);

    // Data width bit 9 clear: one-byte transfers, with a warning each time.
    Isp().Poke16(Ap1302Registers::kPrimarySensorSip, sip & ~0x200);
    std::uint16_t value = 0;
    const std::string log = CaptureLog([&] { value = access->ReadSensorReg(0x301A); });
    EXPECT_EQ(value, 0xEF);
    EXPECT_EQ(Isp().Peek32(Ap1302Registers::kDmaSize), 1u);
    EXPECT_NE(log.find("WARNING: ReadSensorReg Unexpected sensor data width of 1 byte. Expected: 2\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("DEBUG: ReadSensorReg(0x301a) returns 0xef\n"), std::string::npos);
}

TEST_F(TransactionsTest, SensorBit2IsWrittenOnlyWhenItChanges) {
    struct Case {
        std::uint16_t before;
        bool set;
        std::uint16_t after;
        std::size_t writes;
    };
    const Case cases[] = {
        {0x0218, true, 0x021C, 1}, {0x021C, true, 0x021C, 0}, {0x021C, false, 0x0218, 1}, {0x0218, false, 0x0218, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        Isp().sensorRegisters[0x301A] = c.before;
        Isp().ClearWrites();
        if (c.set) {
            access->SetSensorRegisterBit2();
        } else {
            access->ClearSensorRegisterBit2();
        }
        EXPECT_EQ(Isp().sensorRegisters[0x301A], c.after);
        EXPECT_EQ(DmaCommands(0x32), 1u);
        EXPECT_EQ(DmaCommands(0x301), c.writes);
    }
}

TEST_F(TransactionsTest, DmaEngineThatStaysBusyFailsTheTransfer) {
    // Busy before the transfer: 100 polls, nothing written, "Cannot read".
    Isp().faults.dmaStuck = true;
    Isp().Poke16(Ap1302Registers::kDmaCtrl, 0x0002);
    node->ClearTransfers();
    std::string error;
    const std::string log = CaptureLog([&] {
        try {
            access->ReadSensorReg(0x301A);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    });
    EXPECT_EQ(error, "Cannot read sensor register");
    EXPECT_EQ(ReadsOf(Ap1302Registers::kDmaCtrl), 100u);
    EXPECT_TRUE(Writes16(Ap1302Registers::kDmaCtrl).empty());
    EXPECT_NE(log.find("DEBUG: WaitForDmaIdle Timeout, ctrlMode=0x2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: ReadSensorReg(0x301a) Timeout 1, waiting for DMA idle\n"), std::string::npos);

    // Busy after the transfer: the write is issued, then "Cannot write".
    Isp().faults = simcam::Ap1302Faults();
    Isp().faults.dmaBusyReads = 100;
    Isp().Poke16(Ap1302Registers::kDmaCtrl, 0);
    error.clear();
    const std::string writeLog = CaptureLog([&] {
        try {
            access->WriteSensorReg(0x301A, 1);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    });
    EXPECT_EQ(error, "Cannot write sensor register");
    EXPECT_EQ(DmaCommands(0x301), 1u);
    EXPECT_NE(writeLog.find("ERROR: WriteSensorReg(0x301a) Timeout 2, waiting for DMA idle\n"), std::string::npos)
        << writeLog;
}

}  // namespace
