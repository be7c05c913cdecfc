// Acquisition commands, TLParamsLocked and the lock and availability rules they
// drive; the device texts; failures of the camera module.
#include <gtest/gtest.h>

#include "ModelFixture.h"

namespace {

// Status registers of rule L1 (PixelFormat, Width, Height).
const std::uint32_t kGeometryLocked[] = {0x100002A8, 0x100002FC, 0x10000308};

// Reads the three status registers, then writes each geometry register with the value it holds at
// open. Locked geometry must refuse these writes with 0x8004 and unlocked geometry must accept
// them with 0; `when` labels failures.
void ExpectGeometryLocked(ModelFixture& f, bool locked, const char* when) {
    for (std::uint32_t status : kGeometryLocked) {
        EXPECT_EQ(f.Read32(status), locked ? 1u : 0u) << when << ": " << Hex(status);
    }
    const std::uint16_t expected = locked ? 0x8004 : 0;
    EXPECT_EQ(f.Write32(reg::kPixelFormat, reg::kUyvy), expected) << when;
    EXPECT_EQ(f.Write32(reg::kWidth, 2592), expected) << when;
    EXPECT_EQ(f.Write32(reg::kHeight, 1944), expected) << when;
}

// Both commands take any value and act only on a change of state, so the second start and the
// second stop add no call.
TEST(Acquisition, StartAndStopReachTheCameraOnceAndLockTheGeometry) {
    ModelFixture f;
    f.Set(reg::kAcquisitionStart, 0);  // any value starts
    f.Set(reg::kAcquisitionStart, 1);
    EXPECT_EQ(f.Take(), CallLog{"camera.AcquisitionStart()"});
    ExpectGeometryLocked(f, true, "acquiring");
    EXPECT_EQ(f.Read32(0x10000018), 0u);  // no batch while acquiring
    EXPECT_EQ(f.Write32(reg::kStreamingStart, 1), 0x8004);
    // Triggers: mode and source locked, activation not.
    EXPECT_EQ(f.Read32(0x1000035C), 1u);
    EXPECT_EQ(f.Read32(0x10000404), 1u);
    EXPECT_EQ(f.Write32(reg::TriggerMode(reg::kFrameStart), 1), 0x8004);
    EXPECT_EQ(f.Write32(reg::TriggerSource(reg::kFrameStart), 1), 0x8004);
    f.Take();
    // TriggerActivation is not locked by acquisition, so this write goes through.
    f.Set(reg::TriggerActivation(reg::kFrameStart), 4);
    // The auto functions own exposure, gain and the ratios.
    for (std::uint32_t status : {0x100002B4u, 0x100002C0u, 0x100002D8u, 0x100002E4u, 0x100002F0u}) {
        EXPECT_EQ(f.Read32(status), 1u) << Hex(status);
    }
    // Both writes are refused because the auto functions are on at open.
    EXPECT_EQ(f.Write32(reg::kExposureTime, 5000), 0x8004);
    EXPECT_EQ(f.Write32(reg::kRatioGreen, 5000), 0x8004);

    f.Take();
    f.Set(reg::kAcquisitionStop, 0);
    f.Set(reg::kAcquisitionStop, 0);
    EXPECT_EQ(f.Take(), CallLog{"camera.AcquisitionStop()"});
    ExpectGeometryLocked(f, false, "stopped");
    EXPECT_EQ(f.Read32(0x1000035C), 0u);
    EXPECT_EQ(f.Read32(0x10000018), 1u);
}

// ExposureAuto is switched off before the start, so acquisition does not lock exposure and a new
// ExposureTime goes straight to the camera.
TEST(Acquisition, AutoFunctionSwitchesLockAndUnlockWhileAcquiring) {
    ModelFixture f;
    f.Set(reg::kExposureAuto, 0);
    f.Set(reg::kAcquisitionStart, 1);
    EXPECT_EQ(f.Read32(0x100002B4), 0u);
    f.Take();
    f.Set(reg::kExposureTime, 5000);
    EXPECT_EQ(f.Take(), CallLog{"camera.SetExposureTime_us(5000)"});

    // Turning the auto function on during acquisition locks ExposureTime at once, and turning it
    // off unlocks it.
    f.Set(reg::kExposureAuto, 1);
    EXPECT_EQ(f.Read32(0x100002B4), 1u);
    EXPECT_EQ(f.Write32(reg::kExposureTime, 6000), 0x8004);
    f.Set(reg::kExposureAuto, 0);
    EXPECT_EQ(f.Read32(0x100002B4), 0u);
    // Switching the auto function off passes nothing else.
    EXPECT_EQ(f.Take(), (CallLog{"camera.SetExposureAuto(1)", "camera.SetExposureAuto(0)"}));
    f.Set(reg::kExposureTime, 6000);
    EXPECT_EQ(f.Take(), CallLog{"camera.SetExposureTime_us(6000)"});
}

// Abort makes no camera call but resets the state as a stop would, so the next start calls the
// camera again.
TEST(Acquisition, AbortUnlocksWithoutCallingTheCamera) {
    ModelFixture f;
    f.Set(reg::kAcquisitionStart, 1);
    f.Set(reg::kAcquisitionAbort, 1);
    EXPECT_EQ(f.Take(), CallLog{"camera.AcquisitionStart()"});
    ExpectGeometryLocked(f, false, "aborted");
    EXPECT_EQ(f.Read32(0x1000035C), 0u);
    EXPECT_EQ(f.Read32(0x100002B4), 0u);
    f.Take();
    f.Set(reg::kAcquisitionStart, 1);
    EXPECT_EQ(f.Take(), CallLog{"camera.AcquisitionStart()"});
}

// A throwing camera call leaves the state unchanged. A failed start stays idle and unlocked, and a
// failed stop stays acquiring and locked.
TEST(Acquisition, ACameraFailureKeepsStateAndLocks) {
    ModelFixture f;
    f.camera.failing = {"AcquisitionStart"};
    EXPECT_THROW(f.Write32(reg::kAcquisitionStart, 1), std::runtime_error);
    ExpectGeometryLocked(f, false, "start failed");
    f.camera.failing.clear();
    f.Set(reg::kAcquisitionStart, 1);
    f.camera.failing = {"AcquisitionStop"};
    EXPECT_THROW(f.Write32(reg::kAcquisitionStop, 1), std::runtime_error);
    ExpectGeometryLocked(f, true, "stop failed");
}

// TLParamsLocked 1 locks the geometry and refuses StreamingStart without any camera call.
// Releasing it unlocks both.
TEST(TlParamsLocked, LocksTheGeometryAndTheBatchInIdle) {
    ModelFixture f;
    f.Set(reg::kTlParamsLocked, 1);
    ExpectGeometryLocked(f, true, "locked");
    EXPECT_EQ(f.Read32(0x10000018), 0u);
    EXPECT_EQ(f.Write32(reg::kStreamingStart, 1), 0x8004);
    f.Set(reg::kTlParamsLocked, 0);
    ExpectGeometryLocked(f, false, "released");
    EXPECT_EQ(f.Read32(0x10000018), 1u);

    // Set while acquiring, released while acquiring: still locked by acquisition.
    f.Take();
    // The geometry locks from acquisition and from TLParamsLocked are held apart, so releasing
    // TLParamsLocked does not unlock what acquisition holds. Neither TLParamsLocked write reaches
    // the camera.
    f.Set(reg::kAcquisitionStart, 1);
    f.Set(reg::kTlParamsLocked, 1);
    f.Set(reg::kTlParamsLocked, 0);
    ExpectGeometryLocked(f, true, "acquiring");
    EXPECT_EQ(f.Take(), CallLog{"camera.AcquisitionStart()"});
}

// Each text is fetched on its first read, and the kept copy serves the second read, so each source
// appears once in the log.
TEST(DeviceTexts, AreFetchedOnceAndKept) {
    ModelFixture f;
    EXPECT_EQ(f.ReadText(0x10000058, 236), "MCM 1.2.3");
    EXPECT_EQ(f.ReadText(0x10000058, 236), "MCM 1.2.3");
    EXPECT_EQ(f.ReadText(0x10000144, 256), "/dev/video3");
    EXPECT_EQ(f.ReadText(0x10000144, 256), "/dev/video3");
    EXPECT_EQ(f.Take(), (CallLog{"camera.GetMcmFirmwareVersion()", "grabber.GetDevicePath()"}));
}

// The failing fetch throws out of Read instead of returning a status. It is not kept, so the next
// read fetches again.
TEST(DeviceTexts, AFailedFetchIsAskedAgain) {
    ModelFixture f;
    f.camera.failing = {"GetMcmFirmwareVersion"};
    std::uint8_t text[4];
    EXPECT_THROW(f.Root().Read(0x10000058, text, 4), std::runtime_error);
    f.camera.failing.clear();
    EXPECT_EQ(f.ReadText(0x10000058, 236), "MCM 1.2.3");
}

// The grabber call comes first, then the camera call, which throws. Width still keeps 1000 and the
// OffsetX maximum already reads 2592 - 1000 = 1592, while the offset and payload steps are
// skipped.
TEST(FeatureFailures, TheAppliedValueStaysAndLaterCallsAreNotMade) {
    ModelFixture f;
    f.camera.failing = {"SetWidth"};
    EXPECT_THROW(f.Write32(reg::kWidth, 1000), std::runtime_error);
    EXPECT_EQ(f.Take(), (CallLog{"grabber.SetWidth(1000)", "camera.SetWidth(1000)"}));
    EXPECT_EQ(f.Read32(reg::kWidth), 1000u);
    EXPECT_EQ(f.Read32(reg::kOffsetX - 8), 1592u);
}

}  // namespace
