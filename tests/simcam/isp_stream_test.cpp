// The simulated capture node delivers what its ISP sends: nothing while the ISP
// is off, stalled or waiting for a trigger; frames whose size or format differs
// from the capture format flagged as errors, as a CSI-2 receiver reports them.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "simcam/Ap1302Model.h"
#include "simcam/CaptureSetup.h"
#include "simcam/Simcam.h"
#include "simcam/StreamPattern.h"
#include "simcam/Streaming.h"

namespace {

// SetUp adds the node at this path and TearDown removes every node, so each test starts from a
// fresh camera.
constexpr const char* kPath = "/dev/video7";
// One UYVY frame at this size is 64 * 16 * 2 = 2048 bytes, the bytesused a frame must carry when
// it matches the capture format.
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 16;

// Registers of the ISP's output.
constexpr std::uint16_t kTriggerCtrl = 0x1186;
constexpr std::uint16_t kPreviewWidth = 0x2000;
constexpr std::uint16_t kPreviewHeight = 0x2002;
constexpr std::uint16_t kPreviewOutFmt = 0x2012;
// Written into kSysStart, this bit makes the ISP count as stalled, so it sends no frame.
constexpr std::uint16_t kStalled = 1u << 9;

class IspStreamTest : public ::testing::Test {
protected:
    // framesPerSecond is set to 0 before the node is opened, so the frame counts checked below
    // change only through the tests' own EmitFrame and PulseTriggerLine calls.
    void SetUp() override {
        node = simcam::AddCamera("Brixmo", kPath);
        source = &simcam::StreamingOf(*node);
        simcam::StreamConfig manual;
        manual.framesPerSecond = 0;
        source->SetConfig(manual);
        fd = open(kPath, O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        // Both buffers are granted and queued before STREAMON, so a delivering case always has a
        // free buffer; each such case requeues what it dequeues.
        const int granted = SetUpCapture(fd, kWidth, kHeight, 2);
        ASSERT_EQ(granted, 2);
        for (std::uint32_t i = 0; i < 2u; ++i) {
            ASSERT_NO_FATAL_FAILURE(Queue(i));
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(ioctl(fd, VIDIOC_STREAMON, &type), 0);
    }

    void TearDown() override {
        close(fd);
        simcam::RemoveAllNodes();
    }

    void Queue(std::uint32_t index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        ASSERT_EQ(ioctl(fd, VIDIOC_QBUF, &buffer), 0);
    }

    // Changes the ISP's registers as a camera module would have.
    void WithIsp(const std::function<void(simcam::Ap1302Model&)>& change) {
        // The node's lock is held while the change runs, so a frame emission cannot see a partly
        // applied set of registers.
        auto lock = node->Locked();
        // A reference dynamic_cast throws std::bad_cast if the node's ISP is not an Ap1302Model.
        change(dynamic_cast<simcam::Ap1302Model&>(node->mcm.Isp()));
    }

    // The ISP runs and streams kWidth x kHeight UYVY, the capture format.
    void Streaming(simcam::Ap1302Model& isp) {
        // After these writes the firmware is started, kSysStart is cleared and the preview output
        // matches the capture format; each case then overrides one register on top of this.
        isp.StartFirmware(0x92D0);
        isp.Poke16(simcam::Ap1302Registers::kSysStart, 0);
        isp.Poke16(kPreviewWidth, kWidth);
        isp.Poke16(kPreviewHeight, kHeight);
        isp.Poke16(kPreviewOutFmt, simcam::IspFormats::kUyvy);
    }

    std::shared_ptr<simcam::Node> node;
    simcam::StreamingNode* source = nullptr;
    int fd = -1;
};

// frame is what EmitFrame must return; errorFlag is checked both as V4L2_BUF_FLAG_ERROR on the
// dequeued buffer and as one more framesMismatched; bytesUsed is checked only when a frame
// arrives.
struct OutputCase {
    const char* name;
    std::function<void(simcam::Ap1302Model&)> change;  // after Streaming()
    bool frame;                                        // the ISP sends one
    bool errorFlag;
    std::uint32_t bytesUsed;
};

TEST_F(IspStreamTest, DeliversWhatTheIspSends) {
    // image = 64 * 16 * 2 = 2048. Half the width gives 1024, and raw 8-bit at one byte per pixel
    // also gives 1024. A taller output is still expected at 2048, and an unknown format at 0.
    const std::uint32_t image = kWidth * kHeight * 2;
    const OutputCase cases[] = {
        {"streaming in the capture format", [](simcam::Ap1302Model&) {}, true, false, image},
        {"firmware not started", [](simcam::Ap1302Model& isp) { isp.Reset(); }, false, false, 0},
        {"stalled", [](simcam::Ap1302Model& isp) { isp.Poke16(simcam::Ap1302Registers::kSysStart, kStalled); }, false,
         false, 0},
        {"awaiting the line trigger", [](simcam::Ap1302Model& isp) { isp.Poke16(kTriggerCtrl, 0x0083); }, false, false,
         0},
        {"trigger disarmed (sync mode 1)", [](simcam::Ap1302Model& isp) { isp.Poke16(kTriggerCtrl, 0x0007); }, true,
         false, image},
        {"narrower than the capture format", [](simcam::Ap1302Model& isp) { isp.Poke16(kPreviewWidth, kWidth / 2); },
         true, true, image / 2},
        {"taller than the capture format", [](simcam::Ap1302Model& isp) { isp.Poke16(kPreviewHeight, kHeight + 4); },
         true, true, image},
        {"raw 8-bit output into a UYVY capture",
         [](simcam::Ap1302Model& isp) { isp.Poke16(kPreviewOutFmt, simcam::IspFormats::kRaw8); }, true, true,
         image / 2},
        {"unknown output format", [](simcam::Ap1302Model& isp) { isp.Poke16(kPreviewOutFmt, 0x11); }, true, true, 0},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        WithIsp([&](simcam::Ap1302Model& isp) {
            Streaming(isp);
            // Every case starts from a disarmed trigger, so the trigger value left by the previous
            // case cannot carry over; only cases that write kTriggerCtrl themselves change it.
            isp.Poke16(kTriggerCtrl, 0x0004);  // disarmed
            c.change(isp);
        });
        const simcam::StreamStats before = source->GetStats();
        ASSERT_EQ(source->EmitFrame(), c.frame);
        const simcam::StreamStats after = source->GetStats();
        // A withheld frame adds one to framesWithheld; a delivered frame leaves it unchanged.
        EXPECT_EQ(after.framesWithheld, before.framesWithheld + (c.frame ? 0 : 1));
        EXPECT_EQ(after.framesMismatched, before.framesMismatched + (c.errorFlag ? 1 : 0));
        // No buffer was filled, so nothing is dequeued and both buffers stay queued for the next
        // case.
        if (!c.frame) {
            continue;
        }
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        ASSERT_EQ(ioctl(fd, VIDIOC_DQBUF, &buffer), 0);
        EXPECT_EQ((buffer.flags & V4L2_BUF_FLAG_ERROR) != 0, c.errorFlag);
        EXPECT_EQ(buffer.bytesused, c.bytesUsed);
        // Requeuing keeps two buffers queued, so every later delivering case has one to fill.
        ASSERT_NO_FATAL_FAILURE(Queue(buffer.index));
    }
}

TEST_F(IspStreamTest, ALinePulseGivesAFrameOnlyWhileTheTriggerIsArmed) {
    WithIsp([this](simcam::Ap1302Model& isp) {
        Streaming(isp);
        isp.Poke16(kTriggerCtrl, 0x0083);  // line trigger, synchronised: armed
    });
    // While the line trigger is armed, a plain emission is withheld; only the pulse delivers.
    EXPECT_FALSE(source->EmitFrame());
    EXPECT_TRUE(source->PulseTriggerLine());
    EXPECT_EQ(source->GetStats().framesFilled, 1u);

    // With the trigger disarmed, a pulse fills nothing.
    WithIsp([](simcam::Ap1302Model& isp) { isp.Poke16(kTriggerCtrl, 0x0004); });  // disarmed
    EXPECT_FALSE(source->PulseTriggerLine());
    WithIsp([](simcam::Ap1302Model& isp) {
        isp.Poke16(kTriggerCtrl, 0x0083);
        isp.Poke16(simcam::Ap1302Registers::kSysStart, kStalled);
    });
    EXPECT_FALSE(source->PulseTriggerLine());
    // Still one, because neither of the two later pulses filled a buffer.
    EXPECT_EQ(source->GetStats().framesFilled, 1u);
}

}  // namespace
