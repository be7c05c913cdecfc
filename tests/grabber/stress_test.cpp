// Queueing and collecting buffers in one thread while another prepares, starts,
// stops and finally closes the capture (run under ThreadSanitizer).
#include <atomic>
#include <map>

#include "GrabberFixture.h"

namespace grabbertest {
namespace {

class StressTest : public GrabberFixture {};

TEST_F(StressTest, QueueAndCollectWhileStoppingAndClosing) {
    simcam::StreamConfig config = CaptureOnly(2000);
    config.render = false;
    stream->SetConfig(config);
    const std::vector<std::uint64_t> ids = Announce(6, 64 * 16 * 2);
    Configure(64, 16);
    ASSERT_EQ(grabber.Open(), 0u);

    std::atomic<bool> stop{false};
    std::map<std::uint64_t, int> queued, returned;
    std::thread consumer([&] {
        for (std::uint64_t id : ids) {
            if (grabber.QueueBuffer(id, nullptr) == 0) {
                ++queued[id];
            }
        }
        while (!stop) {
            GrabResult r;
            if (grabber.RetrieveResult(&r, nullptr) == 0) {
                ++returned[r.bufferId];
                if (grabber.QueueBuffer(r.bufferId, nullptr) == 0) {
                    ++queued[r.bufferId];
                }
            } else {
                std::this_thread::yield();
            }
        }
    });

    for (int cycle = 0; cycle < 15; ++cycle) {
        ASSERT_EQ(grabber.PrepareCapture(), 0u);
        ASSERT_EQ(grabber.startCapturing(), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        ASSERT_EQ(grabber.finishCapturing(), 0u);
    }
    ASSERT_EQ(grabber.PrepareCapture(), 0u);
    ASSERT_EQ(grabber.startCapturing(), 0u);
    // The close races live frames: it comes once a frame was filled.
    const std::uint64_t filled = stream->GetStats().framesFilled;
    EXPECT_TRUE(stream->WaitForStats([&](const simcam::StreamStats& st) { return st.framesFilled > filled; },
                                     std::chrono::seconds(60)));
    EXPECT_EQ(grabber.Close(), 0u);
    stop = true;
    consumer.join();

    // No buffer came back more often than it was queued (results that a new
    // preparation discarded before collection are simply missing).
    for (const auto& entry : returned) {
        EXPECT_LE(entry.second, queued[entry.first]) << entry.first;
    }
    EXPECT_GT(stream->GetStats().framesFilled, 0u);
    EXPECT_FALSE(grabber.IsOpen());
}

}  // namespace
}  // namespace grabbertest
