// The camera initializer's push order at open and the register-streaming batch,
// which records writes unchecked and applies everything in the same order.
#include <algorithm>

#include <gtest/gtest.h>

#include "ModelFixture.h"

namespace {

// The 26 steps at open (Brixmo, generic board), with the grabber's share.
const CallLog kDefaults = {
    "grabber.SetWidth(2592)",
    "camera.SetWidth(2592)",
    "grabber.SetHeight(1944)",
    "camera.SetHeight(1944)",
    "camera.SetOffsetX(0)",
    "grabber.SetOffsetX(0)",
    "camera.SetOffsetY(0)",
    "grabber.SetOffsetY(0)",
    "grabber.SetPixelFormat(0x0210001F)",
    "camera.SetPixelFormat(0x0210001F)",
    "camera.SetExposureAuto(1)",
    "camera.SetExposureTime_us(10000)",
    "camera.SetGainAuto(1)",
    "camera.SetGainFactor(1)",
    "camera.SetTestPattern(0)",
    "camera.SetAcquisitionFrameRateEnable(0)",
    "camera.SetAcquisitionFrameRate(255.8)",
    "camera.SetSharpness(0)",
    "camera.SetScalingEnable(0)",
    "camera.SetAntiFlicker(1)",
    "camera.SetBrightness(0)",
    "camera.SetContrast(0)",
    "camera.SetColorSpace(1)",
    "camera.SetGamma(1)",
    "camera.SetBalanceWhiteAuto(1)",
    "camera.SetBalanceRatioRed(1)",
    "camera.SetBalanceRatioGreen(1)",
    "camera.SetBalanceRatioBlue(1)",
    "grabber.SetPayloadSize(10077696)",
    "camera.ConfigurePeriodicSignal(0,0,0,0)",
    "camera.ConfigureTrigger(3,0,0,3,0)",
};

// The fixture has already opened the model, so openLog holds that open's calls. The bootstrap
// device is fetched first, then the root map is handed to the port, and only then are the defaults
// pushed in kDefaults order.
TEST(CameraInitializer, InstallsTheRootMapThenPushesEveryDefaultInOrder) {
    ModelFixture f;
    CallLog expected = {"camera.GetAbrmDevice()", "port.SetRootRegister()"};
    expected.insert(expected.end(), kDefaults.begin(), kDefaults.end());
    EXPECT_EQ(f.openLog, expected);
}

// Marking SetGainAuto as failing makes a second Open throw. The log then ends with the failing
// call, so none of the steps behind it in kDefaults is made.
TEST(CameraInitializer, AFailingStepEndsTheSequence) {
    ModelFixture f;
    f.camera.failing = {"SetGainAuto"};
    EXPECT_THROW(f.Open(), std::runtime_error);
    const CallLog log = f.Take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "camera.SetGainAuto(1)");
    EXPECT_NE(f.port.root, nullptr);  // installed before the defaults
}

// The control-register handler is set to null before Open. The SetRootRegister step then drops out
// of the log, while every default call still follows.
TEST(CameraInitializer, WithoutAPortTheDefaultsStillReachTheCamera) {
    ModelFixture f;
    f.runtime.SetCtrlRegisterHandler(nullptr);
    f.Open();
    CallLog expected = {"camera.GetAbrmDevice()"};
    expected.insert(expected.end(), kDefaults.begin(), kDefaults.end());
    EXPECT_EQ(f.openLog, expected);
    EXPECT_EQ(f.port.root, nullptr);
}

// Width 1000 and a started acquisition are set before the reopen. Open must discard both, so Width
// reads its open value and PixelFormat's lock status reads 0 again.
TEST(CameraInitializer, EveryOpenStartsFromTheDefaults) {
    ModelFixture f;
    f.Set(reg::kWidth, 1000);
    f.Set(reg::kAcquisitionStart, 1);
    f.Open();
    EXPECT_EQ(f.Read32(reg::kWidth), 2592u);
    EXPECT_EQ(f.Read32(0x100002A8), 0u);
    // Open cleared the acquiring state, so this start reaches the camera instead of being taken as
    // a repeated start.
    f.Set(reg::kAcquisitionStart, 1);
    EXPECT_EQ(f.Take(), CallLog{"camera.AcquisitionStart()"});
}

// Between StreamingStart and StreamingEnd every write is accepted as it comes, and nothing reaches
// the camera. The end replays the whole open sequence with each value clamped to what its node
// allows.
TEST(Batch, RecordsUncheckedAndAppliesClampedValuesAtTheEnd) {
    ModelFixture f;
    f.Set(reg::kStreamingStart, 1);
    // Each value is one a checked write refuses. 1001 is off the width increment, 3000 is over the
    // sensor height and 4000 over the OffsetX maximum. Mono8 and test pattern 7 are not offered,
    // 99999 is above the Gain maximum and 5 is under the frame-rate minimum.
    const std::pair<std::uint32_t, std::uint32_t> writes[] = {
        {reg::kWidth, 1001}, {reg::kHeight, 3000}, {reg::kOffsetX, 4000},  {reg::kPixelFormat, reg::kMono8},
        {reg::kGain, 99999}, {reg::kFrameRate, 5}, {reg::kTestPattern, 7},
    };
    for (const auto& w : writes) {
        f.Set(w.first, w.second);
    }
    EXPECT_TRUE(f.Take().empty());
    f.Set(reg::kStreamingEnd, 1);

    // Only calls whose values change are replaced. Height 3000 clamps to 1944 and PixelFormat
    // falls back to its open value, so their calls stay as at open. Width 1001 goes down to 1000
    // and OffsetX 4000 to 2592 - 1000 = 1592. Gain 99999 becomes 12800, which is factor 12800 /
    // 256 = 50. The payload becomes 1000 * 1944 * 2 = 3888000.
    CallLog expected = kDefaults;
    auto replace = [&expected](const std::string& from, const std::string& to) {
        for (std::string& call : expected) {
            if (call == from) {
                call = to;
            }
        }
    };
    replace("grabber.SetWidth(2592)", "grabber.SetWidth(1000)");
    replace("camera.SetWidth(2592)", "camera.SetWidth(1000)");
    replace("camera.SetOffsetX(0)", "camera.SetOffsetX(1592)");
    replace("grabber.SetOffsetX(0)", "grabber.SetOffsetX(1592)");
    replace("camera.SetGainFactor(1)", "camera.SetGainFactor(50)");
    replace("camera.SetAcquisitionFrameRate(255.8)", "camera.SetAcquisitionFrameRate(2)");
    replace("grabber.SetPayloadSize(10077696)", "grabber.SetPayloadSize(3888000)");
    EXPECT_EQ(f.Take(), expected);

    // The applied values read back. Frame rate 5 clamps to its minimum 20, which the camera
    // receives as 2, and test pattern 7 falls back to 0.
    EXPECT_EQ(f.Read32(reg::kWidth), 1000u);
    EXPECT_EQ(f.Read32(reg::kOffsetX), 1592u);
    EXPECT_EQ(f.Read32(reg::kPixelFormat), reg::kUyvy);
    EXPECT_EQ(f.Read32(reg::kGain), 12800u);
    EXPECT_EQ(f.Read32(reg::kFrameRate), 20u);
    EXPECT_EQ(f.Read32(reg::kTestPattern), 0u);
    // The checks are back.
    EXPECT_EQ(f.Write32(reg::kWidth, 1001), 0x8002);
}

// ExposureTime and the register without a feature read back the value just written. Width keeps
// reading its applied 2592 until the batch end applies 1000.
TEST(Batch, ReadsShowWrittenOrAppliedValuesAsTheRegisterKeeps) {
    ModelFixture f;
    f.Set(reg::kStreamingStart, 1);
    f.Set(reg::kExposureTime, 777);
    f.Set(reg::kWidth, 1000);
    f.Set(reg::kNumericWithoutFeature, 2000);
    EXPECT_EQ(f.Read32(reg::kExposureTime), 777u);
    EXPECT_EQ(f.Read32(reg::kWidth), 2592u);
    EXPECT_EQ(f.Read32(reg::kNumericWithoutFeature), 2000u);
    EXPECT_TRUE(f.Take().empty());
    f.Set(reg::kStreamingEnd, 1);
    EXPECT_EQ(f.Read32(reg::kWidth), 1000u);
}

// During a batch the sRGB gamma lock is ignored. 500 is clamped to 300 and passed as 3, and
// Gamma's lock status still reads 1 after the end.
TEST(Batch, UncheckedOverridesTheGammaLock) {
    ModelFixture f;
    f.Set(reg::kStreamingStart, 1);
    f.Set(reg::kGamma, 500);
    f.Set(reg::kStreamingEnd, 1);
    const CallLog log = f.Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "camera.SetGamma(3)"), log.end());
    EXPECT_EQ(f.Read32(reg::kGamma), 300u);
    EXPECT_EQ(f.Read32(0x100002CC), 1u);
}

// While a batch is open, StreamingStart and AcquisitionStart availability read 0, StreamingEnd's
// reads 1 and TLParamsLocked is locked. Each refused write returns 0x8004 and calls nothing.
TEST(Batch, CommandAvailabilityWhileOpen) {
    ModelFixture f;
    f.Set(reg::kWidth, 1000);
    f.Set(reg::kStreamingStart, 1);
    f.Take();
    EXPECT_EQ(f.Read32(0x10000018), 0u);
    EXPECT_EQ(f.Read32(0x10000024), 1u);
    EXPECT_EQ(f.Read32(0x10000030), 0u);
    EXPECT_EQ(f.Read32(0x10000398), 1u);  // TLParamsLocked locked
    EXPECT_EQ(f.Write32(reg::kStreamingStart, 1), 0x8004);
    EXPECT_EQ(f.Write32(reg::kAcquisitionStart, 1), 0x8004);
    EXPECT_EQ(f.Write32(reg::kAcquisitionStop, 1), 0x8004);
    EXPECT_EQ(f.Write32(reg::kTlParamsLocked, 1), 0x8004);
    EXPECT_TRUE(f.Take().empty());

    // Closing the batch swaps both streaming availabilities back, so a second StreamingEnd is
    // refused.
    f.Set(reg::kStreamingEnd, 1);
    EXPECT_EQ(f.Read32(0x10000018), 1u);
    EXPECT_EQ(f.Read32(0x10000024), 0u);
    EXPECT_EQ(f.Read32(0x10000030), 1u);
    EXPECT_EQ(f.Write32(reg::kStreamingEnd, 1), 0x8004);
}

// Centring acts at once on the applied geometry and has no step at the batch end:
// while a batch is open the two commands are refused as locked, not swallowed.
TEST(Batch, CentringIsLockedWhileOpen) {
    ModelFixture f;
    f.Set(reg::kWidth, 1000);
    f.Set(reg::kHeight, 1000);
    f.Set(reg::kStreamingStart, 1);
    f.Take();
    // Each centring command is refused while the batch is open. When a check fails, the failing
    // address is printed in hex.
    for (const std::uint32_t command : {reg::kCenterX, reg::kCenterY}) {
        EXPECT_EQ(f.Write32(command, 1), 0x8004) << std::hex << command;
    }
    EXPECT_EQ(f.Read32(0x10000244), 1u);  // HvkCenterX locked
    EXPECT_EQ(f.Read32(0x10000250), 1u);  // HvkCenterY locked
    EXPECT_EQ(f.Read32(0x10000314), 0u);  // OffsetX itself is recorded unchecked
    EXPECT_TRUE(f.Take().empty());

    // OffsetX was never written, so after the end it stays 0 and both centring locks clear.
    // Centring then works from the applied 1000 by 1000 region.
    f.Set(reg::kStreamingEnd, 1);
    f.Take();
    EXPECT_EQ(f.Read32(reg::kOffsetX), 0u);
    EXPECT_EQ(f.Read32(0x10000244), 0u);
    EXPECT_EQ(f.Read32(0x10000250), 0u);
    f.Set(reg::kCenterX, 1);
    f.Set(reg::kCenterY, 1);
    EXPECT_EQ(f.Read32(reg::kOffsetX), 792u);  // (2592 - 1000) / 2 down to a multiple of 8
    EXPECT_EQ(f.Read32(reg::kOffsetY), 472u);  // (1944 - 1000) / 2
}

// Every value written here is either not offered or off the increment. At the end each is moved to
// an entry the node offers instead of being refused.
TEST(Batch, TriggersAndPeriodicSignalMoveToAvailableEntriesAtTheEnd) {
    ModelFixture f;
    f.Set(reg::kStreamingStart, 1);
    f.Set(reg::TriggerMode(5), 1);                       // On for FrameEnd: not offered
    f.Set(reg::TriggerSource(reg::kFrameStart), 0);      // Software: not offered
    f.Set(reg::TriggerActivation(reg::kFrameStart), 0);  // RisingEdge: not offered
    f.Set(reg::kPeriodicDelay, 2500);                    // off the increment
    f.Set(reg::kPeriodicActivation, 4);                  // LevelLow: not offered
    f.Set(reg::TriggerMode(reg::kFrameStart), 1);
    f.Set(reg::kStreamingEnd, 1);
    // The periodic-signal step comes just before the trigger step, as in kDefaults. Delay 2500
    // goes down to 2000, passed as 2. Source 0 becomes Line1 (1) and activation 0 becomes
    // LevelHigh (3), and only FrameStart's mode stays On.
    const CallLog log = f.Take();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "camera.ConfigurePeriodicSignal(0,0,0,2)");
    EXPECT_EQ(log.back(), "camera.ConfigureTrigger(3,1,0,3,0)");
    EXPECT_EQ(f.Read32(reg::TriggerMode(5)), 0u);
    EXPECT_EQ(f.Read32(reg::TriggerSource(reg::kFrameStart)), 1u);
    EXPECT_EQ(f.Read32(reg::TriggerActivation(reg::kFrameStart)), 3u);
    EXPECT_EQ(f.Read32(reg::kPeriodicDelay), 2000u);
}

// SetHeight fails while the batch end applies Height 1000. The write throws and no later step
// runs, yet the batch is closed anyway, with availabilities and checks as outside a batch.
TEST(Batch, AFailingStepAtTheEndLeavesTheBatchClosed) {
    ModelFixture f;
    f.Set(reg::kStreamingStart, 1);
    f.Set(reg::kHeight, 1000);
    f.camera.failing = {"SetHeight"};
    EXPECT_THROW(f.Write32(reg::kStreamingEnd, 1), std::runtime_error);
    const CallLog log = f.Take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "camera.SetHeight(1000)");  // nothing after it
    EXPECT_EQ(f.Read32(0x10000024), 0u);
    EXPECT_EQ(f.Read32(0x10000018), 1u);
    EXPECT_EQ(f.Write32(reg::kHeight, 1001), 0x8002);  // checked again
    f.camera.failing.clear();
    // A new batch can be opened after the failure.
    f.Set(reg::kStreamingStart, 1);
}

}  // namespace
