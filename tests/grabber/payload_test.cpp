// Payload integrity: the bytes the simulated node wrote arrive in the consumer's
// buffer, bounded by the consumer buffer, the bytes used and the driver buffer.
#include <time.h>

#include <algorithm>
#include <iterator>

#include "GrabberFixture.h"
#include "simcam/StreamPattern.h"

namespace grabbertest {
namespace {

std::uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000u + std::uint64_t(ts.tv_nsec);
}

class PayloadTest : public GrabberFixture {};

// The bytes the node wrote arrive in the consumer's buffer, at both sensors' full
// size; the copy stops at the frame even when the driver reports more bytes used
// than its buffer holds, and at the consumer buffer's end.
TEST_F(PayloadTest, PayloadArrivesIntactAtBothSensorSizes) {
    struct Size {
        std::uint32_t width, height;
    };
    for (Size size : {Size{2592, 1944}, Size{4208, 3120}}) {
        SCOPED_TRACE(size.width);
        const std::size_t payload = std::size_t{size.width} * size.height * 2;
        const std::size_t slack = 8192;
        memory.clear();
        std::vector<std::uint64_t> ids = Announce(2, payload + slack);
        StartCapture(size.width, size.height);
        grabber.SetOffsetX(16);
        grabber.SetOffsetY(8);

        simcam::StreamFaults faults;
        faults.extraBytesUsed = 4096;
        for (int i = 0; i < 2; ++i) {
            if (i == 1) {
                stream->SetFaults(faults);
            }
            ASSERT_EQ(grabber.QueueBuffer(ids[i], &memory[i]), 0u);
            const std::uint64_t before = MonotonicNs();
            Step({7u + i, false});
            const std::uint64_t after = MonotonicNs();
            GrabResult r;
            ASSERT_EQ(grabber.RetrieveResult(&r, nullptr), 0u);
            EXPECT_EQ(r.status, 0u);
            EXPECT_EQ(r.bufferId, ids[i]);
            EXPECT_EQ(r.data, memory[i].data());
            EXPECT_EQ(r.context, &memory[i]);
            EXPECT_EQ(r.size, payload + slack);
            EXPECT_EQ(r.filled, payload);
            EXPECT_EQ(r.width, size.width);
            EXPECT_EQ(r.height, size.height);
            EXPECT_EQ(r.offsetX, 16u);
            EXPECT_EQ(r.offsetY, 8u);
            EXPECT_EQ(r.pixelFormat, kUyvy);
            EXPECT_GE(r.timestamp + 1000, before);  // microsecond resolution
            EXPECT_LE(r.timestamp, after);
            const std::uint8_t* data = memory[i].data();
            EXPECT_EQ(simcam::FirstPatternMismatch(data, payload, size.width * 2, 7 + i), payload);
            EXPECT_EQ(std::count(data + payload, data + payload + slack, 0xEE), static_cast<long>(slack));
        }
        ASSERT_EQ(grabber.finishCapturing(), 0u);
        stream->SetFaults({});
    }
}

TEST_F(PayloadTest, SmallConsumerBufferReceivesTheFrameStart) {
    memory.emplace_back(2000, 0xEE);
    std::uint64_t id = 0;
    ASSERT_EQ(grabber.AnnounceBuffer(memory[0].data(), 1000, &id), 0u);
    StartCapture(50, 50);  // 5000-byte frames
    ASSERT_EQ(grabber.QueueBuffer(id, nullptr), 0u);
    Step({3, false});
    GrabResult r;
    ASSERT_EQ(grabber.RetrieveResult(&r, nullptr), 0u);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.size, 1000u);
    EXPECT_EQ(r.filled, 1000u);
    EXPECT_EQ(simcam::FirstPatternMismatch(memory[0].data(), 1000, 100, 3), 1000u);
    EXPECT_EQ(std::count(memory[0].begin() + 1000, memory[0].end(), 0xEE), 1000);
}

// A frame the driver fills only partly (bytes used below the image size, none at
// all included) is incomplete: only the bytes it wrote are copied and counted,
// and the rest of the consumer's buffer keeps what it held.
TEST_F(PayloadTest, ShortFramesAreIncompleteAndCountOnlyTheirBytes) {
    constexpr std::size_t kPayload = 64 * 16 * 2;
    struct Case {
        const char* name;
        std::int64_t bytesUsed;  // -1: the whole image
        bool errorFlag;
        std::uint32_t status;
        std::size_t filled;
    };
    const Case cases[] = {
        {"complete", -1, false, GrabResult::kGood, kPayload},
        {"short", 1000, false, GrabResult::kIncomplete, 1000},
        {"one byte short", kPayload - 1, false, GrabResult::kIncomplete, kPayload - 1},
        {"empty", 0, false, GrabResult::kIncomplete, 0},
        {"short and flagged", 1000, true, GrabResult::kDriverError, 1000},
    };
    std::vector<std::uint64_t> ids = Announce(static_cast<int>(std::size(cases)), kPayload);
    StartCapture();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::uint32_t sequence = 40 + static_cast<std::uint32_t>(i);
        ASSERT_EQ(grabber.QueueBuffer(ids[i], nullptr), 0u);
        Step({sequence, c.errorFlag, c.bytesUsed});
        GrabResult r;
        ASSERT_EQ(grabber.RetrieveResult(&r, nullptr), 0u);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.filled, c.filled);
        EXPECT_EQ(r.size, kPayload);
        EXPECT_EQ(r.frameId, c.errorFlag ? GrabResult::kNoFrameId : i + 1);
        const std::uint8_t* data = memory[i].data();
        EXPECT_EQ(simcam::FirstPatternMismatch(data, c.filled, 64 * 2, sequence), c.filled);
        EXPECT_EQ(std::count(data + c.filled, data + kPayload, 0xEE), static_cast<long>(kPayload - c.filled));
    }
    EXPECT_EQ(grabber.GetLostFrameCount(), 0);
}

}  // namespace
}  // namespace grabbertest
