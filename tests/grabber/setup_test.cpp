// Opening the capture node and preparing a capture: status codes, retries on EINTR,
// and the state a failed preparation leaves behind.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "GrabberFixture.h"

namespace grabbertest {
namespace {

// One row of the open-and-prepare table. `faults` fills the stream-level and node-level fault sets
// for the case, and `pfnc` defaults to kUyvy. `payloadDelta` is added to the exact 320x240x2
// payload. `openStatus` is what Open must return, and `prepareStatus` is only checked when that is
// 0. Rows with five initialisers leave `prepareStatus` at 0.
struct SetupCase {
    const char* name;
    std::function<void(simcam::StreamFaults&, simcam::Faults&)> faults;
    std::uint32_t pfnc = kUyvy;
    std::int64_t payloadDelta = 0;
    std::uint32_t openStatus = 0;
    std::uint32_t prepareStatus = 0;
};

// Mappings of simulated driver buffers in this process (the node's and the engine's).
int MappedDriverBuffers() {
    // Each line of the process's mapping list that names simcam-buffer adds one to the count. A
    // bool converts to 0 or 1, so the sum is the number of matching lines.
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        count += line.find("simcam-buffer") != std::string::npos;
    }
    return count;
}

// Adds Reset so that each table row starts from a fresh camera node.
class SetupTest : public GrabberFixture {
protected:
    void Reset() {
        // Close comes first so the grabber lets go of the old node before RemoveAllNodes takes it
        // away.
        grabber.Close();
        simcam::RemoveAllNodes();
        node = simcam::AddCamera("Brixmo", kNodePath);
        // The old `stream` pointer belongs to the removed node, so it has to be fetched again from
        // the new one.
        stream = &simcam::StreamingOf(*node);
        stream->SetConfig(ManualFrames());
        grabber.SetDevicePath(kNodePath);
    }
};

TEST_F(SetupTest, StatusOfOpenAndPreparation) {
    // A row with five values expects Open to fail with that status. A row with six values opens
    // with 0 and expects PrepareCapture to give the last value. For example, "format refused"
    // opens with 0 and then prepares with 1.
    const SetupCase cases[] = {
        {"QUERYCAP refused as invalid", [](auto& s, auto&) { s.querycapErrno = EINVAL; }, kUyvy, 0, 3},
        {"QUERYCAP fails otherwise", [](auto& s, auto&) { s.querycapErrno = EIO; }, kUyvy, 0, 10},
        {"no capture capability", [](auto& s, auto&) { s.capabilities = V4L2_CAP_STREAMING; }, kUyvy, 0, 3},
        {"no streaming I/O", [](auto& s, auto&) { s.capabilities = V4L2_CAP_VIDEO_CAPTURE; }, kUyvy, 0, 17},
        {"permission denied", [](auto&, auto& n) { n.openErrno = EACCES; }, kUyvy, 0, 16},
        {"open fails otherwise", [](auto&, auto& n) { n.openErrno = EIO; }, kUyvy, 0, 4},
        {"format refused", [](auto& s, auto&) { s.refuseFormat = true; }, kUyvy, 0, 0, 1},
        {"other height granted", [](auto& s, auto&) { s.grantHeightDelta = -8; }, kUyvy, 0, 0, 1},
        {"payload size differs", [](auto&, auto&) {}, kUyvy, 2, 0, 1},
        {"pixel format not offered (BayerRG8)", [](auto&, auto&) {}, 0x01080009, 0, 0, 1},
        {"more than 48 bits per pixel", [](auto&, auto&) {}, 0x01310000, 0, 0, 12},
        {"one buffer granted", [](auto& s, auto&) { s.maxBuffers = 1; }, kUyvy, 0, 0, 11},
        {"third buffer not mappable", [](auto& s, auto&) { s.mmapErrorAt = 2; }, kUyvy, 0, 0, 11},
        {"stream still on at S_FMT", [](auto& s, auto&) { s.formatBusy = true; }, kUyvy, 0, 0, 0},
        {"EINTR on the first requests", [](auto& s, auto&) { s.eintrCount = 5; }, kUyvy, 0, 0, 0},
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row rebuilds the node, so faults and consumed EINTR counts from the row before
        // cannot leak into it.
        Reset();
        simcam::StreamFaults streamFaults;
        simcam::Faults nodeFaults;
        // The callback edits only the fields its case needs and leaves every other field at its
        // default.
        c.faults(streamFaults, nodeFaults);
        stream->SetFaults(streamFaults);
        node->SetFaults(nodeFaults);
        Configure(320, 240, c.pfnc);
        // The expected payload is 320*240*2 = 153600. The "payload size differs" row makes it
        // 153602, and preparation refuses that with status 1.
        grabber.SetPayloadSize(320 * 240 * 2 + c.payloadDelta);

        ASSERT_EQ(grabber.Open(), c.openStatus);
        // A failed Open must leave no descriptor on the simulated node.
        if (c.openStatus != 0) {
            EXPECT_FALSE(grabber.IsOpen());
            EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
            continue;
        }
        ASSERT_EQ(grabber.PrepareCapture(), c.prepareStatus);
        // The grabber is armed exactly when preparation returned 0.
        EXPECT_EQ(grabber.IsArmed(), c.prepareStatus == 0);
        if (c.prepareStatus == 0) {
            // After a good preparation the simulated driver holds four buffers. The "one buffer
            // granted" row, which caps it at one, fails with 11 instead.
            EXPECT_EQ(stream->GetStats().buffers, 4u);
            continue;
        }
        // A failed preparation leaves nothing mapped and the engine unarmed, so a
        // corrected set-up can be prepared and started without closing the node.
        EXPECT_EQ(stream->GetStats().buffers, 0u);
        EXPECT_EQ(MappedDriverBuffers(), 0);
        // Starting an engine that is not armed gives 13. PrepareCapture gives the same status on
        // an engine that is already armed.
        EXPECT_EQ(grabber.startCapturing(), 13u);
        // Clears the faults and configures a plain 320x240 set-up, so the node opened earlier must
        // now prepare, start and finish without being reopened.
        stream->SetFaults(simcam::StreamFaults{});
        Configure(320, 240);
        EXPECT_EQ(grabber.PrepareCapture(), 0u);
        EXPECT_EQ(grabber.startCapturing(), 0u);
        EXPECT_EQ(grabber.finishCapturing(), 0u);
    }
}

TEST_F(SetupTest, OpenRejectsPathsThatAreNoCaptureNode) {
    // A path that does not exist gives 2.
    grabber.SetDevicePath("/dev/video-missing");
    EXPECT_EQ(grabber.Open(), 2u);

    char file[] = "/tmp/grabber-regular-XXXXXX";
    // mkstemp replaces the XXXXXX with a unique name and creates the file. Only its path is
    // needed, so the descriptor is closed straight away.
    int fd = mkstemp(file);
    ASSERT_NE(fd, -1);
    close(fd);
    grabber.SetDevicePath(file);
    // A regular file opens but is no capture node, so it gives 3, the same status as a QUERYCAP
    // refused as invalid.
    EXPECT_EQ(grabber.Open(), 3u);
    unlink(file);
    EXPECT_FALSE(grabber.IsOpen());
}

TEST_F(SetupTest, PreparationGrantsTheFormatFromTheSettings) {
    Configure(2592, 1944);
    ASSERT_EQ(grabber.Open(), 0u);
    ASSERT_EQ(grabber.PrepareCapture(), 0u);
    // This second call finds the engine already armed.
    EXPECT_EQ(grabber.PrepareCapture(), 13u);  // armed already

    // A separate descriptor on the node reads the format back through G_FMT. That shows the driver
    // itself kept what the preparation set, not just the grabber.
    const int fd = open(kNodePath, O_RDWR);
    ASSERT_NE(fd, -1);
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(ioctl(fd, VIDIOC_G_FMT, &fmt), 0);
    close(fd);
    EXPECT_EQ(fmt.fmt.pix.width, 2592u);
    EXPECT_EQ(fmt.fmt.pix.height, 1944u);
    EXPECT_EQ(fmt.fmt.pix.pixelformat, V4L2_PIX_FMT_UYVY);
    // 2592*1944*2 = 10077696 bytes of UYVY.
    EXPECT_EQ(fmt.fmt.pix.sizeimage, 2592u * 1944u * 2u);
}

// calculateGrabberParams writes the line length for a width and format. For example, Mono12 at
// 2592 pixels gives 5184 bytes (two per pixel) and RGB8 at 100 gives 300. V4l2PixelFormat maps the
// format to a driver fourcc.
TEST(GrabberParams, BytesPerLineAndFourCc) {
    struct Case {
        std::uint32_t pfnc, width, bytesPerLine, fourcc;
    };
    const Case cases[] = {
        {0x01100005, 2592, 5184, V4L2_PIX_FMT_SBGGR12},  // Mono12
        {0x02180014, 100, 300, V4L2_PIX_FMT_RGB24},      // RGB8
        {0x01080008, 100, 100, V4L2_PIX_FMT_SBGGR8},     // BayerGR8
        {0x010A0046, 100, 100, V4L2_PIX_FMT_Y10BPACK},   // Mono10p: 10 bits count as one byte
        {0x02100032, 100, 200, V4L2_PIX_FMT_YUYV},       // YUV422_8
    };
    for (const Case& c : cases) {
        std::uint32_t bytesPerLine = 0;
        EXPECT_EQ(V4lX::StreamGrabber::calculateGrabberParams(bytesPerLine, c.width, c.pfnc), 0u);
        EXPECT_EQ(bytesPerLine, c.bytesPerLine) << std::hex << c.pfnc;
        EXPECT_EQ(V4lX::StreamGrabber::V4l2PixelFormat(c.pfnc), c.fourcc) << std::hex << c.pfnc;
    }
    // The preset 7 shows that a refused format (status 12, the preparation's status for it) leaves
    // the output untouched.
    std::uint32_t bytesPerLine = 7;
    EXPECT_EQ(V4lX::StreamGrabber::calculateGrabberParams(bytesPerLine, 100, 0x01310000), 12u);
    EXPECT_EQ(bytesPerLine, 7u);
    // With no fourcc for BayerRG8 the result is 0, which matches the preparation case that fails
    // with 1.
    EXPECT_EQ(V4lX::StreamGrabber::V4l2PixelFormat(0x01080009), 0u);  // BayerRG8
}

// Every streaming request is repeated while it fails with EINTR.
TEST_F(SetupTest, EveryRequestIsRetriedOnEintr) {
    // Each request in this list in turn gets three EINTR failures injected.
    const unsigned long requests[] = {VIDIOC_QUERYCAP, VIDIOC_G_FMT,    VIDIOC_S_FMT, VIDIOC_REQBUFS,  VIDIOC_QUERYBUF,
                                      VIDIOC_QBUF,     VIDIOC_STREAMON, VIDIOC_DQBUF, VIDIOC_STREAMOFF};
    for (unsigned long request : requests) {
        SCOPED_TRACE(request);
        Reset();
        simcam::StreamFaults faults;
        faults.eintrRequest = request;
        // The injected count must reach 0 by the end, and it only does so if the run issues the
        // request and retries it until it succeeds.
        faults.eintrCount = 3;
        stream->SetFaults(faults);
        std::vector<std::uint64_t> ids = Announce(1, 64 * 16 * 2);
        StartCapture();
        ASSERT_EQ(grabber.QueueBuffer(ids[0], nullptr), 0u);
        Step({5, false});
        EXPECT_EQ(grabber.finishCapturing(), 0u);
        // After the retries the frame still arrives exactly once, with status 0.
        std::vector<GrabResult> results = Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].status, 0u);
        EXPECT_EQ(stream->GetFaults().eintrCount, 0);
    }
}

// A stream-off refused at the finish leaves the driver streaming and holding its
// buffers, and it refuses the next format even after a stream-off: the
// preparation hands the buffers back before it sets the format again.
TEST_F(SetupTest, PreparationAfterARefusedStreamOffSetsTheFormat) {
    std::vector<std::uint64_t> ids = Announce(1, 64 * 16 * 2);
    StartCapture();
    simcam::StreamFaults faults;
    // Refuses only the next STREAMOFF, once, with EIO.
    faults.failRequest = VIDIOC_STREAMOFF;
    faults.failErrno = EIO;
    faults.failCount = 1;
    stream->SetFaults(faults);
    // A failed stream-off reports 10, the same status as a QUERYCAP that fails with EIO.
    EXPECT_EQ(grabber.finishCapturing(), 10u);
    EXPECT_TRUE(stream->GetStats().streaming);
    EXPECT_EQ(stream->GetStats().buffers, 4u);

    // Preparation must turn the stream off and give the buffers back before it sets the format.
    // Without that, the simulated driver, which is still streaming, would refuse S_FMT.
    ASSERT_EQ(grabber.PrepareCapture(), 0u);
    EXPECT_FALSE(stream->GetStats().streaming);
    ASSERT_EQ(grabber.startCapturing(), 0u);
    ASSERT_EQ(grabber.QueueBuffer(ids[0], nullptr), 0u);
    Step({1, false});
    EXPECT_EQ(grabber.finishCapturing(), 0u);
    ASSERT_EQ(Results().size(), 1u);
}

TEST_F(SetupTest, CloseFinishesARunningCaptureAndReleasesTheNode) {
    std::vector<std::uint64_t> ids = Announce(2, 64 * 16 * 2);
    StartCapture();
    // The return value is ignored, because only the buffer's fate at Close is under test.
    grabber.QueueBuffer(ids[0], nullptr);
    EXPECT_EQ(grabber.Close(), 0u);
    EXPECT_FALSE(grabber.IsOpen());
    EXPECT_FALSE(grabber.IsArmed());
    EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
    EXPECT_FALSE(stream->GetStats().streaming);
    // The buffer queued before the close comes back as a result, because Close finishes the
    // capture first.
    EXPECT_EQ(Results().size(), 1u);  // the queued buffer, cancelled
    // A second Close on a closed grabber also returns 0.
    EXPECT_EQ(grabber.Close(), 0u);
}

}  // namespace
}  // namespace grabbertest
