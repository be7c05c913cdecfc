// Trigger and periodic-signal configuration, acquisition start and stop.
#include <stdexcept>

#include "FeatureFixture.h"

namespace features {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using TriggerTest = FeatureTest;

using TA = TriggerActivation;
// The selector and source values below match the names the module logs for them.
constexpr std::uint32_t kFrameStart = 3;
constexpr std::uint32_t kLine = 0;
constexpr std::uint32_t kSoftware = 1;
constexpr std::uint32_t kPeriodic = 2;

// Builds a config in aggregate order: selector, enabled, source, source index, activation, delay.
// The delay is always 0.0.
ICameraModule::TriggerConfig Trigger(bool enabled, std::uint32_t source, TA activation,
                                     std::uint32_t selector = kFrameStart, std::uint32_t sourceIndex = 0) {
    return {selector, enabled, source, sourceIndex, static_cast<std::uint32_t>(activation), 0.0};
}

// Builds a periodic-signal config in aggregate order: index, delay in microseconds, source, an
// unused 0 and activation.
ICameraModule::PeriodicSignalConfig Periodic(double delay_us, TA activation, std::uint32_t index = 0,
                                             std::uint32_t source = 0) {
    return {index, delay_us, source, 0, static_cast<std::uint32_t>(activation)};
}

// Configuring a trigger does not arm it; the MODE bits wait for AcquisitionStart. LevelLow sets
// 0x400 by read-modify-write of kTriggerCtrl, and LevelHigh writes it as 0. kTriggerDelay is
// preset as a 4-byte register so that the 0 written is visible.
TEST_F(TriggerTest, AcceptedTriggerProgramsOnlyDelayAndPolarity) {
    Isp().Set(kTriggerDelay, 0x1234, 4);
    const auto log = LogOf([&] { Module().ConfigureTrigger(Trigger(true, kLine, TA::LevelLow)); });
    EXPECT_THAT(log, ElementsAre("DEBUG: ConfigureTrigger(selector=FrameStart, enabled=true, source=(DigitalIoLine, "
                                 "0), activation=LevelLow, delay=0us)",
                                 "DEBUG: SetTriggerDelay(0us)", "DEBUG: SetTriggerActivation(LevelLow)"));
    EXPECT_THAT(Isp().accesses, ElementsAre(W(kTriggerDelay, 0), R(kTriggerCtrl, 0), W(kTriggerCtrl, 0x400)));
    EXPECT_TRUE(TriggerEnabled());
    EXPECT_EQ(TriggerSource(), 0u);
    EXPECT_EQ(StoredTriggerActivation(), TA::LevelLow);

    Clear();
    Module().ConfigureTrigger(Trigger(false, kLine, TA::LevelHigh));
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kTriggerDelay, 0), W(kTriggerCtrl, 0)));
    EXPECT_FALSE(TriggerEnabled());
}

// A periodic trigger is stored first. Each refused config must leave both that stored state and
// the ISP untouched. With selector 6, FallingEdge is reported before the selector, so activation
// is checked first.
TEST_F(TriggerTest, UnsupportedTriggerSettingsAreRefusedWhole) {
    const struct {
        ICameraModule::TriggerConfig config;
        const char* error;
    } cases[] = {
        {Trigger(false, kLine, TA::RisingEdge), "ignore unsupported trigger activation RisingEdge"},
        {Trigger(false, kLine, TA::AnyEdge), "ignore unsupported trigger activation AnyEdge"},
        {Trigger(false, kLine, TA::FallingEdge, 6), "ignore unsupported trigger activation FallingEdge"},
        {Trigger(false, kLine, TA::LevelHigh, 6), "ignore unsupported trigger selector ExposureStart"},
        {Trigger(false, kLine, TA::LevelHigh, 9), "ignore unsupported trigger selector "},
        {Trigger(false, kSoftware, TA::LevelHigh), "ignore unsupported trigger source: Software, 0"},
        {Trigger(false, kLine, TA::LevelHigh, kFrameStart, 1), "ignore unsupported trigger source: DigitalIoLine, 1"},
        {Trigger(false, kPeriodic, TA::LevelLow, kFrameStart, 2),
         "ignore unsupported trigger source: PeriodicSignal, 2"},
    };
    Module().ConfigureTrigger(Trigger(true, kPeriodic, TA::LevelHigh));
    for (const auto& c : cases) {
        Clear();
        const auto log = LogOf([&] { Module().ConfigureTrigger(c.config); });
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1], std::string("ERROR: ConfigureTrigger: ") + c.error);
        EXPECT_THAT(Isp().accesses, IsEmpty());
        EXPECT_TRUE(TriggerEnabled());
        EXPECT_EQ(TriggerSource(), 1u);
        EXPECT_EQ(StoredTriggerActivation(), TA::LevelHigh);
    }
}

// While the periodic signal drives the trigger, its own delay and activation are applied. The
// delay is written negated, times 256: 100us gives -25600 (0xFFFF9C00). FallingEdge sets the same
// 0x400 bit as LevelLow.
TEST_F(TriggerTest, PeriodicSignalTimingAppliesWhileItDrivesTheTrigger) {
    Module().ConfigureTrigger(Trigger(true, kPeriodic, TA::LevelHigh));
    Clear();
    const auto log = LogOf([&] { Module().ConfigurePeriodicSignal(Periodic(100.0, TA::FallingEdge)); });
    EXPECT_THAT(log, ElementsAre("DEBUG: ConfigurePeriodicSignal(index=0, source=(DigitalIoLine, 0), "
                                 "activation=FallingEdge, delay=100us)",
                                 "DEBUG: SetTriggerDelay(100us)", "DEBUG: SetTriggerActivation(FallingEdge)"));
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kTriggerDelay, 0xFFFF9C00), W(kTriggerCtrl, 0x400)));  // -25600

    // Back to the line trigger: no delay, the line's polarity.
    Clear();
    Module().ConfigureTrigger(Trigger(true, kLine, TA::LevelHigh));
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kTriggerDelay, 0), W(kTriggerCtrl, 0)));

    // A periodic signal configured meanwhile is stored for later.
    Clear();
    // With the line trigger selected, the new signal is stored and the line's values (0, 0) are
    // written again. Selecting the periodic trigger afterwards uses the stored 2.5us (-640) and
    // LevelHigh (0), not the trigger's own LevelLow.
    Module().ConfigurePeriodicSignal(Periodic(2.5, TA::LevelHigh));
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kTriggerDelay, 0), W(kTriggerCtrl, 0)));
    EXPECT_EQ(PeriodicSignalDelay(), 2.5);
    EXPECT_EQ(PeriodicSignalActivation(), TA::LevelHigh);
    Clear();
    Module().ConfigureTrigger(Trigger(true, kPeriodic, TA::LevelLow));
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kTriggerDelay, 0xFFFFFD80), W(kTriggerCtrl, 0)));  // -640
}

// The signal configured first sets the delay of 10.0 that each refused case must leave unchanged.
TEST_F(TriggerTest, UnsupportedPeriodicSignalsAreRefused) {
    Module().ConfigurePeriodicSignal(Periodic(10.0, TA::LevelLow));
    const struct {
        ICameraModule::PeriodicSignalConfig config;
        const char* error;
    } cases[] = {
        {Periodic(1.0, TA::LevelHigh, 1), "ignore unsupported periodic signal index 1"},
        {Periodic(1.0, TA::LevelHigh, 0, 1), "ignore unsupported periodic signal source: , 0"},
    };
    for (const auto& c : cases) {
        Clear();
        const auto log = LogOf([&] { Module().ConfigurePeriodicSignal(c.config); });
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1], std::string("ERROR: ConfigurePeriodicSignal: ") + c.error);
        EXPECT_THAT(Isp().accesses, IsEmpty());
        EXPECT_EQ(PeriodicSignalDelay(), 10.0);
    }
}

// The delay is written (-1.0*256 = -256) and AnyEdge stored before the activation throws, so
// kTriggerCtrl is never written. Later, the enabled flag and periodic source are stored before the
// same throw.
TEST_F(TriggerTest, AnyEdgeFailsOnceTheDelayIsWritten) {
    Module().ConfigureTrigger(Trigger(true, kPeriodic, TA::LevelHigh));
    Isp().Set(kTriggerCtrl, 0x400);
    Clear();
    try {
        Module().ConfigurePeriodicSignal(Periodic(1.0, TA::AnyEdge));
        FAIL() << "no exception";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "TriggerActivation::AnyEdge not supported.");
    }
    EXPECT_THAT(Isp().accesses, ElementsAre(W(kTriggerDelay, 0xFFFFFF00)));
    EXPECT_EQ(PeriodicSignalActivation(), TA::AnyEdge);

    // Stored with the line trigger, it fails when the periodic signal is selected.
    Module().ConfigureTrigger(Trigger(false, kLine, TA::LevelHigh));
    EXPECT_THROW(Module().ConfigureTrigger(Trigger(true, kPeriodic, TA::LevelLow)), std::range_error);
    EXPECT_TRUE(TriggerEnabled());
    EXPECT_EQ(TriggerSource(), 1u);
}

// With no trigger enabled, start only writes kSysStart. After that, the acquiring state makes
// atomic updates commit with 3.
TEST_F(TriggerTest, StartWithoutTriggerOnlyReleasesTheOutput) {
    bool started = false;
    const auto log = LogOf([&] { started = Module().AcquisitionStart(); });
    EXPECT_TRUE(started);
    EXPECT_EQ(log.front(), "DEBUG: AcquisitionStart");
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kSysStart, 0x300)));
    EXPECT_EQ(Isp().Get(kSysStart) & 0x200, 0u);  // streaming

    // Atomic updates now commit with 3.
    Clear();
    Module().SetOffsetX(0);
    EXPECT_THAT(Isp().WritesTo(kAtomic), ElementsAre(1, 3));
}

// kAdvancedWindow is preset to all ones so that the cleared bit 10 shows as 0xFFFFFBFF. Sensor
// register 0x301A has bit 2 cleared through a DMA read then write. Streaming is released last,
// after the trigger is armed.
TEST_F(TriggerTest, StartAndStopWithTheLineTrigger) {
    Isp().Set(kAdvancedWindow, 0xFFFFFFFF, 4);
    Isp().Set(kTriggerCtrl2, 0x0002);
    Isp().sensor[0x301A] = 0x0004;
    Module().ConfigureTrigger(Trigger(true, kLine, TA::LevelHigh));
    Clear();
    Module().AcquisitionStart();
    EXPECT_THAT(Isp().Writes(), ElementsAreArray({
                                    W(kAdvancedBase, 0x2A0000), W(kAdvancedWindow, 0xFFFFFBFF),  // bit 10 cleared
                                    W(kTriggerCtrl, 0x03),                                       // MODE 3: line
                                    W(kTriggerCtrl, 0x83),                                       // GPIO_SEL 8
                                    W(kTriggerCtrl, 0x83),                                       // SYNC_MODE 0
                                    W(kTriggerCtrl2, 0),                                         // bit 1 cleared
                                    W(kStallingTh, 0),
                                    // sensor register 0x301A read, then written with bit 2 cleared
                                    W(kDmaCount, 2), W(kDmaSrc, 0x0236301A), W(kDmaDst, kDmaDst), W(kDmaCtrl, 0x32),
                                    W(kDmaCount, 2), W(kDmaSrc, 0), W(kDmaDst, 0x0236301A), W(kDmaCtrl, 0x301),
                                    W(kSysStart, 0x300),  // streaming on, last
                                }));

    // Stop runs in reverse: stall the output, set MODE to 0 and SYNC_MODE to 1, set bit 1 of
    // kTriggerCtrl2 back, set the stalling threshold to 300, and restore bit 2 of the sensor
    // register (4).
    Clear();
    Module().AcquisitionStop();
    EXPECT_THAT(Isp().Writes(), ElementsAreArray({
                                    W(kSysStart, 0x100),    // stalled first
                                    W(kTriggerCtrl, 0x80),  // MODE 0
                                    W(kTriggerCtrl, 0x84),  // SYNC_MODE 1
                                    W(kTriggerCtrl2, 2),    // bit 1 set
                                    W(kStallingTh, 300),
                                    W(kDmaCount, 2),
                                    W(kDmaSrc, 0x0236301A),
                                    W(kDmaDst, kDmaDst),
                                    W(kDmaCtrl, 0x32),
                                    W(kDmaCount, 2),
                                    W(kDmaSrc, 4),
                                    W(kDmaDst, 0x0236301A),
                                    W(kDmaCtrl, 0x301),
                                }));
    EXPECT_EQ(Isp().sensor[0x301A], 4);

    // A second stop disarms again; the ISP is stalled and bit 2 is set already.
    Clear();
    Module().AcquisitionStop();
    EXPECT_TRUE(Isp().WritesTo(kSysStart).empty());
    EXPECT_THAT(Isp().WritesTo(kStallingTh), ElementsAre(300));
    EXPECT_TRUE(Isp().sensorWrites.empty());
}

// The failing read aborts right after the base write, so streaming is never released and the
// acquiring state is not set. The following offset update therefore still commits with 7.
TEST_F(TriggerTest, FailedArmingLeavesTheOutputStalled) {
    Module().ConfigureTrigger(Trigger(true, kLine, TA::LevelHigh));
    Isp().failingReads.insert(kAdvancedWindow);
    Clear();
    EXPECT_THROW(Module().AcquisitionStart(), std::runtime_error);
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kAdvancedBase, 0x2A0000)));
    // Not acquiring: atomic updates still commit with 7.
    Module().SetOffsetX(0);
    EXPECT_EQ(Isp().WritesTo(kAtomic).back(), 7u);
}

// A periodic trigger arms MODE 2 and uses no DMA access to the sensor.
TEST_F(TriggerTest, PeriodicTriggerArmsWithoutTheSensor) {
    Module().ConfigureTrigger(Trigger(true, kPeriodic, TA::LevelHigh));
    Clear();
    Module().AcquisitionStart();
    EXPECT_EQ(Isp().Get(kTriggerCtrl) & 3, 2u);
    Module().AcquisitionStop();
    EXPECT_EQ(Isp().Get(kTriggerCtrl) & 3, 0u);
    EXPECT_EQ(Isp().AccessCount(kDmaCtrl), 0u);
}

// Stop reads the trigger config current at the stop. Disabled, it only stalls and leaves MODE 3
// from the start in place.
TEST_F(TriggerTest, StopDisarmsAsConfiguredAtTheStop) {
    Module().ConfigureTrigger(Trigger(true, kLine, TA::LevelHigh));
    Module().AcquisitionStart();
    Module().ConfigureTrigger(Trigger(false, kLine, TA::LevelHigh));
    Clear();
    Module().AcquisitionStop();
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kSysStart, 0x100)));
    EXPECT_EQ(Isp().Get(kTriggerCtrl) & 3, 3u);  // still armed
}

}  // namespace
}  // namespace features
