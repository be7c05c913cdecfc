// A slow ISP takes a while for each stall change and gets it done in its own time.
// AcquisitionStart requests the change and returns without waiting for it; the
// frames come once the ISP has done it; the next start or stop waits only for
// what is left of the change, and not at all once it is done.
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "camera_e2e/E2eFixture.h"
#include "simcam/Ap1302Model.h"
#include "simcam/Streaming.h"

namespace e2e {
namespace {

using std::chrono::nanoseconds;

// Well over a few frame periods of the sensor (30 frames/s), well under the
// camera module's limit of a wait on the ISP (10.1 s).
constexpr std::chrono::milliseconds kStallChange(300);

// The most busy polls of a wait that starts with `left` of a change to go: the
// camera module polls on entry and after each 10 ms sleep, and each busy poll
// comes before the change is done.
int MostBusyPolls(nanoseconds left) {
    return left < nanoseconds::zero() ? 0 : static_cast<int>(left / std::chrono::milliseconds(10)) + 1;
}

// The steady clock is CLOCK_MONOTONIC here: the clock of the ISP model and of the
// node's frame records.
nanoseconds Now() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

class SlowIsp : public StreamingCamera {
protected:
    void SetUp() override {
        StreamingCamera::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenCamera());
        ASSERT_NO_FATAL_FAILURE(OpenStreamWithBuffers(3));
        ASSERT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        auto lock = camera->Locked();
        Isp().faults.stallChangeTime = kStallChange;
    }

    simcam::Ap1302Model& Isp() { return dynamic_cast<simcam::Ap1302Model&>(camera->mcm.Isp()); }

    // Reads of SYS_START that found a stall change in progress, so far.
    int BusyPolls() {
        auto lock = camera->Locked();
        return Isp().BusyReads().stall;
    }

    void StopAndClose() {
        EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        CloseAll(stream, buffers);
    }
};

TEST_F(SlowIsp, StartReturnsAtOnceAndFramesComeOnceTheIspIsDone) {
    const int busyBefore = BusyPolls();
    const nanoseconds requested = Now();
    ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
    EXPECT_EQ(BusyPolls(), busyBefore) << "the start waited for its change";

    for (int i = 0; i < 5; ++i) {
        void* buffer = Next();
        ASSERT_NE(buffer, nullptr) << "frame " << i;
        ASSERT_EQ(g.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    }
    const std::vector<simcam::FrameEmission> frames = simcam::StreamingOf(*camera).GetEmissions();
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(nanoseconds(frames.front().emittedNs), requested + kStallChange) << "a frame before the change was done";
    EXPECT_EQ(BusyPolls(), busyBefore) << "nobody waited: the ISP got done on its own";

    // The change is done: the stop finds the ISP idle.
    ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
    EXPECT_EQ(BusyPolls(), busyBefore);
    StopAndClose();
}

TEST_F(SlowIsp, NextSwitchWaitsOnlyForWhatIsLeftOfTheChange) {
    const int busyBefore = BusyPolls();
    const nanoseconds startIssued = Now();
    ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
    const nanoseconds startReturned = Now();
    EXPECT_EQ(BusyPolls(), busyBefore);

    // A stop right after the start waits for the start's change, then makes its own.
    const nanoseconds stopIssued = Now();
    ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
    const nanoseconds stopReturned = Now();
    const int stopPolls = BusyPolls() - busyBefore;
    EXPECT_GE(stopPolls, 1);
    EXPECT_LE(stopPolls, MostBusyPolls(startReturned + kStallChange - stopIssued));
    EXPECT_GE(stopReturned - startIssued, kStallChange) << "the stop returned before the start's change was done";

    // Half of the stop's change passes with nobody reading: a start then waits
    // for the other half only.
    std::this_thread::sleep_for(kStallChange / 2);
    const nanoseconds restartIssued = Now();
    ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
    const int restartPolls = BusyPolls() - busyBefore - stopPolls;
    EXPECT_GE(restartPolls, 1);
    EXPECT_LE(restartPolls, MostBusyPolls(stopReturned + kStallChange - restartIssued));

    ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
    StopAndClose();
}

}  // namespace
}  // namespace e2e
