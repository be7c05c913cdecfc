// An opened camera that goes away or is reset: whichever way it is noticed, its
// capture engine holds the device lost for good, and the listener hears of it
// once.
#include <atomic>

#include <gtest/gtest.h>

#include "camera_e2e/V4lDeviceFixture.h"
#include "simcam/Simcam.h"
#include "v4lx/Device.h"
#include "v4lx/StreamGrabber.h"

namespace {

class CountingRemoval : public V4lX::Device::ISurpriseRemoval {
public:
    void OnSurpriseRemoval() override { ++calls; }
    std::atomic<int> calls{0};
};

enum class Way {
    kStreamOpen,     // the engine opens the node after it went away
    kPresenceCheck,  // the control channel's hang-up is looked at
    kReset,          // the camera module is reset
};

struct LossCase {
    const char* name;
    Way way;
};

class CaptureLoss : public V4lDeviceFixture, public ::testing::WithParamInterface<LossCase> {};

TEST_P(CaptureLoss, EngineHoldsTheDeviceLostAndTheListenerHearsOnce) {
    CountingRemoval removal;
    device_->SetSurpriseRemovalListener(&removal);
    ASSERT_EQ(device_->Open(info_), 0u);
    V4lX::StreamGrabber* grabber = nullptr;
    ASSERT_EQ(device_->GetStreamGrabber(&grabber), 0u);
    device_->CheckPresence();
    EXPECT_FALSE(grabber->IsDeviceLost()) << "a camera that is there";

    switch (GetParam().way) {
        case Way::kStreamOpen:
            simcam::RemoveNode(kPath);
            EXPECT_EQ(grabber->Open(), V4lX::kStatusDeviceLost);
            break;
        case Way::kPresenceCheck:
            simcam::RemoveNode(kPath);
            device_->CheckPresence();
            break;
        case Way::kReset:
            device_->GetCameraModule()->DeviceReset();
            break;
    }
    EXPECT_TRUE(grabber->IsDeviceLost());
    EXPECT_EQ(removal.calls.load(), 1);
    // Nothing opens or prepares the engine again, and nothing is reported twice.
    EXPECT_EQ(grabber->Open(), V4lX::kStatusDeviceLost);
    EXPECT_EQ(grabber->PrepareCapture(), V4lX::kStatusDeviceLost);
    device_->CheckPresence();
    EXPECT_EQ(removal.calls.load(), 1);
    EXPECT_EQ(device_->Close(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, CaptureLoss,
                         ::testing::Values(LossCase{"StreamOpen", Way::kStreamOpen},
                                           LossCase{"PresenceCheck", Way::kPresenceCheck},
                                           LossCase{"Reset", Way::kReset}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

}  // namespace
