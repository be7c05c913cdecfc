// What the simulated driver and module microcontroller refuse, seen through libc
// as the product sees it: register transfers the microcontroller does not take,
// capture requests that fail, readiness while the node does not stream, and
// device-information texts that fill their fields.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simcam/ExtControl.h"
#include "simcam/Simcam.h"
#include "simcam/Streaming.h"

namespace {

using simcam::Microcontroller;

constexpr const char* kPath = "/dev/video3";

class Refusals : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever an earlier test left is removed first, so AddCamera can take kPath.
        simcam::RemoveAllNodes();
        node = simcam::AddCamera("Brixmo", kPath);
        fd = open(kPath, O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        // close must succeed before the check that no descriptor of the simulated driver stays
        // open once all nodes are gone.
        EXPECT_EQ(close(fd), 0);
        simcam::RemoveAllNodes();
        EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
    }

    // Wraps ExtControl for the one descriptor this fixture holds; the result is the ioctl's return
    // value, and errno holds the reason on failure.
    int Control(unsigned long request, std::uint32_t id, void* record, std::uint32_t size) {
        return ExtControl(fd, request, id, record, size);
    }

    // One register transfer as the driver's control carries it: 0, or the errno
    // of the failed request. A read's bytes land in `bytes`.
    int Transfer(bool write, std::uint16_t address, std::vector<std::uint8_t>& bytes) {
        // The record is laid out as follows: address in bytes 0-1, up to 256 data bytes in 2-257,
        // length in 258-259, direction in byte 260 (2 = write, 1 = read). Each field is copied in
        // host byte order.
        std::uint8_t record[262] = {};
        // The length is cut to 16 bits; every caller here stays at 256 bytes or fewer, so the data
        // fits in bytes 2-257.
        const auto length = static_cast<std::uint16_t>(bytes.size());
        std::memcpy(record, &address, 2);
        std::memcpy(record + 258, &length, 2);
        record[260] = write ? 2 : 1;
        if (write) {
            std::memcpy(record + 2, bytes.data(), bytes.size());
        }
        // A read needs two requests: the set carries address and length, and the get fetches the
        // answer. If the set fails, the get is skipped, so errno is the set's.
        if (Control(VIDIOC_S_EXT_CTRLS, 0x00981002, record, sizeof record) != 0 ||
            (!write && Control(VIDIOC_G_EXT_CTRLS, 0x00981002, record, sizeof record) != 0)) {
            return errno;
        }
        if (!write) {
            std::memcpy(bytes.data(), record + 2, bytes.size());
        }
        return 0;
    }

    std::shared_ptr<simcam::Node> node;
    int fd = -1;
};

TEST_F(Refusals, MicrocontrollerTakesOnlyWhatItServes) {
    struct Case {
        const char* name;
        bool write;
        std::uint16_t address;
        std::size_t length;
        int error;
    };
    // These section bases come from Microcontroller itself, so the offsets below follow the
    // model's layout.
    constexpr std::uint16_t block = Microcontroller::kBlock;
    constexpr std::uint16_t trigger = Microcontroller::kTriggerSection;
    const Case cases[] = {
        {"model name text", true, 0x0044, 4, EACCES},
        {"last byte of the serial number", true, 0x0183, 1, EACCES},
        {"user-defined name", true, 0x0184, 64, 0},
        {"device configuration", true, 0x01E0, 8, 0},
        {"SBRM address", true, 0x01D8, 8, EACCES},
        {"message channel id into the timestamp", true, 0x01EC, 8, EACCES},
        {"timestamp latch", true, 0x01F8, 4, 0},
        {"timestamp increment", true, 0x01FC, 8, EACCES},
        {"interface version", true, block + 0, 4, EACCES},
        {"maximum write length", true, block + 20, 4, EACCES},
        {"firmware version text", true, block + 80, 16, EACCES},
        {"section table size", true, block + 316, 4, EACCES},
        {"ISP section's windows", true, Microcontroller::kI2cSection + 10, 2, EACCES},
        {"trigger section header", true, trigger + 2, 2, EACCES},
        {"trigger registers 6 to 27", true, trigger + 6, 22, 0},
        {"read-only trigger register 28", true, trigger + 28, 2, EACCES},
        {"memory window", true, Microcontroller::kMemoryWindow, 256, 0},
        {"read of the read-only texts", false, 0x0004, 256, 0},
        {"read across the end of the space", false, 0xFFFE, 4, EINVAL},
        {"write across the end of the space", true, 0xFFF0, 17, EINVAL},
        {"read up to the end of the space", false, 0xFFF0, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first makes the single record checked below the one this case carried.
        node->ClearTransfers();
        // The bytes before the transfer; a refused write must leave exactly these.
        const std::vector<std::uint8_t> before = node->mcm.Peek(c.address, c.length);
        // An accepted write must leave these 0x5A bytes in place.
        std::vector<std::uint8_t> bytes(c.length, 0x5A);
        EXPECT_EQ(Transfer(c.write, c.address, bytes), c.error);
        const auto transfers = node->Transfers();
        // The set and get of a read make one record between them. A refused request is recorded
        // too, with its errno.
        ASSERT_EQ(transfers.size(), 1u);
        EXPECT_EQ(transfers[0].error, c.error);
        // Only writes are compared; what a read returns is not checked here.
        if (c.write) {
            EXPECT_EQ(node->mcm.Peek(c.address, c.length), c.error == 0 ? bytes : before);
        }
    }
}

// With limits 16/8, a read of 8 passes and 9 fails, and a write of 16 passes and 17 fails. Limits
// of 0/0 still accept 256 bytes, the record's whole data field.
TEST_F(Refusals, TransfersLongerThanTheAdvertisedLimitsFail) {
    struct Case {
        std::uint32_t maxWrite;
        std::uint32_t maxRead;
        bool write;
        std::size_t length;
        int error;
    };
    const Case cases[] = {
        {16, 8, false, 8, 0},      {16, 8, false, 9, EINVAL}, {16, 8, true, 16, 0},
        {16, 8, true, 17, EINVAL}, {0, 0, false, 256, 0},     {0, 0, true, 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "limits " << c.maxWrite << "/" << c.maxRead << ", "
                                          << (c.write ? "write " : "read ") << c.length);
        // Each case sets both limits, so no limit from the previous case carries over.
        node->mcm.SetTransferLimits(c.maxWrite, c.maxRead);
        std::vector<std::uint8_t> bytes(c.length, 0x33);
        EXPECT_EQ(Transfer(c.write, Microcontroller::kMemoryWindow, bytes), c.error);
    }
}

TEST_F(Refusals, ResetRegisterTakesAWrite) {
    std::vector<std::uint8_t> one{0, 0, 0, 1};
    // Writing the four bytes 0,0,0,1 at this offset of the block must count exactly one reset.
    EXPECT_EQ(Transfer(true, Microcontroller::kBlock + 52, one), 0);
    EXPECT_EQ(node->mcm.ResetCount(), 1);
}

// The capture requests of one acquisition, in order.
struct Step {
    unsigned long request;
    std::function<int(int fd)> run;
};

// Steps in order: format get, format set to 64x16 UYVY, two buffers requested, queried and queued,
// stream on, stream off. Each step returns its ioctl's result.
std::vector<Step> AcquisitionSteps() {
    auto buffer = [](int fd, unsigned long request, std::uint32_t index) {
        v4l2_buffer b{};
        b.index = index;
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        return ioctl(fd, request, &b);
    };
    auto stream = [](int fd, unsigned long request) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        return ioctl(fd, request, &type);
    };
    return {
        {VIDIOC_G_FMT,
         [](int fd) {
             v4l2_format f{};
             f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
             return ioctl(fd, VIDIOC_G_FMT, &f);
         }},
        {VIDIOC_S_FMT,
         [](int fd) {
             v4l2_format f{};
             f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
             f.fmt.pix.width = 64;
             f.fmt.pix.height = 16;
             f.fmt.pix.pixelformat = V4L2_PIX_FMT_UYVY;
             return ioctl(fd, VIDIOC_S_FMT, &f);
         }},
        {VIDIOC_REQBUFS,
         [](int fd) {
             v4l2_requestbuffers r{};
             r.count = 2;
             r.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
             r.memory = V4L2_MEMORY_MMAP;
             return ioctl(fd, VIDIOC_REQBUFS, &r);
         }},
        {VIDIOC_QUERYBUF, [=](int fd) { return buffer(fd, VIDIOC_QUERYBUF, 0); }},
        {VIDIOC_QUERYBUF, [=](int fd) { return buffer(fd, VIDIOC_QUERYBUF, 1); }},
        {VIDIOC_QBUF, [=](int fd) { return buffer(fd, VIDIOC_QBUF, 0); }},
        {VIDIOC_QBUF, [=](int fd) { return buffer(fd, VIDIOC_QBUF, 1); }},
        {VIDIOC_STREAMON, [=](int fd) { return stream(fd, VIDIOC_STREAMON); }},
        {VIDIOC_STREAMOFF, [=](int fd) { return stream(fd, VIDIOC_STREAMOFF); }},
    };
}

// What a capture request changes on the node.
struct NodeState {
    std::uint32_t width;
    std::uint32_t buffers;
    std::uint32_t queued;
    bool streaming;
    std::uint64_t streamOffs;
    bool operator==(const NodeState& o) const {
        return width == o.width && buffers == o.buffers && queued == o.queued && streaming == o.streaming &&
               streamOffs == o.streamOffs;
    }
};

// Failures are switched off for the format read and then restored, so taking the state neither
// trips an injected failure nor uses up its count.
NodeState StateOf(int fd, simcam::StreamingNode& stream) {
    const simcam::StreamFaults faults = stream.GetFaults();
    stream.SetFaults(simcam::StreamFaults{});
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(ioctl(fd, VIDIOC_G_FMT, &f), 0);
    stream.SetFaults(faults);
    const simcam::StreamStats stats = stream.GetStats();
    // The width comes from G_FMT; buffers, queue depth, streaming and stream-off count come from
    // the stream's stats.
    return {f.fmt.pix.width, stats.buffers, stats.queued, stats.streaming, stats.streamOffs};
}

TEST_F(Refusals, CaptureRequestsFailAsConfiguredAndChangeNothing) {
    struct Case {
        const char* name;
        unsigned long request;
        int error;
        int skip;
        int count;
    };
    const Case cases[] = {
        {"G_FMT", VIDIOC_G_FMT, EIO, 0, 1},        {"S_FMT busy twice", VIDIOC_S_FMT, EBUSY, 0, 2},
        {"REQBUFS", VIDIOC_REQBUFS, ENOMEM, 0, 1}, {"second QUERYBUF", VIDIOC_QUERYBUF, EINVAL, 1, 1},
        {"first QBUF", VIDIOC_QBUF, EIO, 0, 1},    {"second QBUF", VIDIOC_QBUF, EIO, 1, 1},
        {"STREAMON", VIDIOC_STREAMON, EIO, 0, 1},  {"STREAMOFF", VIDIOC_STREAMOFF, EIO, 0, 3},
    };
    simcam::StreamingNode& stream = simcam::StreamingOf(*node);
    stream.SetConfig([] {
        simcam::StreamConfig manual;
        manual.framesPerSecond = 0;
        return manual;
    }());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs the whole acquisition again from its first step, after Shutdown on the
        // stream.
        stream.Shutdown();
        simcam::StreamFaults faults;
        faults.failRequest = c.request;
        faults.failErrno = c.error;
        faults.failSkip = c.skip;
        faults.failCount = c.count;
        stream.SetFaults(faults);
        int seen = 0;
        for (const Step& step : AcquisitionSteps()) {
            // seen counts earlier steps with the same request. For "second QBUF" (skip 1), the
            // first QBUF runs normally and the second is the one made to fail.
            if (step.request == c.request && seen++ == c.skip) {
                const NodeState before = StateOf(fd, stream);
                // All count failures come first. For STREAMOFF with count 3, three calls fail with
                // EIO and the next call returns 0.
                for (int i = 0; i < c.count; ++i) {
                    errno = 0;
                    EXPECT_EQ(step.run(fd), -1);
                    EXPECT_EQ(errno, c.error);
                }
                // A failed request must leave width, buffer count, queue depth and stream state as
                // they were.
                EXPECT_TRUE(StateOf(fd, stream) == before);
            }
            // Every step, a failed one included once its failures are spent, must then succeed;
            // this shows the injected count is used up exactly.
            ASSERT_EQ(step.run(fd), 0) << "request " << std::hex << step.request;
        }
    }
    // The failure settings are cleared so the fixture's teardown runs without them.
    stream.SetFaults(simcam::StreamFaults{});
}

TEST_F(Refusals, ReadinessIsAnErrorWhileTheNodeDoesNotStream) {
    simcam::StreamingNode& stream = simcam::StreamingOf(*node);
    simcam::StreamConfig manual;
    manual.framesPerSecond = 0;
    manual.followIsp = false;  // readiness is the driver's alone
    stream.SetConfig(manual);
    auto ready = [this](int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, timeoutMs);
        // The result is revents when poll reports the descriptor, 0 on a timeout, and -1 when poll
        // itself fails.
        return n == 1 ? p.revents : n == 0 ? 0 : -1;
    };
    // Not streaming: an error at once, however long the caller would wait.
    EXPECT_EQ(ready(-1), POLLERR);
    const std::vector<Step> steps = AcquisitionSteps();
    // Runs every step but the last, leaving the node streaming with both buffers queued; STREAMOFF
    // is kept for later.
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        ASSERT_EQ(steps[i].run(fd), 0);
    }
    // Streaming with nothing filled is not readiness; a zero timeout returns at once with nothing.
    EXPECT_EQ(ready(0), 0);
    ASSERT_TRUE(stream.EmitFrame());
    // A filled buffer makes the node readable, so the unbounded wait returns.
    EXPECT_EQ(ready(-1), POLLIN);
    ASSERT_EQ(steps.back().run(fd), 0);  // STREAMOFF
    // Once streaming stops, readiness is again an immediate error.
    EXPECT_EQ(ready(-1), POLLERR);
}

// A dequeue that reports an index past the last still hands its buffer out, as
// a driver does with every dequeued buffer: the node holds it no more, and only
// the application can queue it again.
TEST_F(Refusals, DequeueWithAnUnknownIndexHandsTheBufferOut) {
    simcam::StreamingNode& stream = simcam::StreamingOf(*node);
    simcam::StreamConfig manual;
    manual.framesPerSecond = 0;
    manual.followIsp = false;
    stream.SetConfig(manual);
    const std::vector<Step> steps = AcquisitionSteps();
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        ASSERT_EQ(steps[i].run(fd), 0);
    }
    simcam::StreamFaults faults;
    // With 2 here, the next two dequeues report an index of 2 or more; the counter is expected to
    // reach 0 after them, which the end of the test checks.
    faults.dqbufBadIndex = 2;
    stream.SetFaults(faults);
    const auto dequeue = [this] {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        EXPECT_EQ(ioctl(fd, VIDIOC_DQBUF, &b), 0);
        return b.index;
    };
    for (std::uint32_t frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(stream.EmitFrame());
        const std::uint32_t index = dequeue();
        // Frames 0 and 1 report an out-of-range index; frame 2 reports a real one.
        EXPECT_EQ(index >= 2, frame < 2) << index;
        // After any dequeue, one of the two buffers is still queued, whatever index was reported.
        EXPECT_EQ(stream.GetStats().queued, 1u);
        // The buffer filled first, whatever the index said, goes back by its own.
        v4l2_buffer b{};
        // Buffers fill in queue order (0, then 1, then 0 again after its requeue), so frame % 2
        // names the buffer just filled.
        b.index = frame % 2;
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        ASSERT_EQ(ioctl(fd, VIDIOC_QBUF, &b), 0);
        EXPECT_EQ(stream.GetStats().queued, 2u);
    }
    EXPECT_EQ(stream.GetFaults().dqbufBadIndex, 0);
    ASSERT_EQ(steps.back().run(fd), 0);  // STREAMOFF
}

TEST(DeviceInformation, TextsOf65CharactersFillTheirFieldsWithoutNul) {
    simcam::RemoveAllNodes();
    simcam::NodeConfig config;
    config.path = kPath;
    // The 70 characters must be cut to the field's 65, with no NUL after them.
    config.identity.manufacturerName = std::string(70, 'm');
    config.identity.familyName = std::string(65, 'f');
    config.identity.serialNumber = "S1";
    simcam::AddNode(config);
    const int fd = open(kPath, O_RDONLY);
    ASSERT_GE(fd, 0);
    // The record has an 8-byte head, then 65-byte fields, so fields 0, 1, 2 and 5 start at 8, 73,
    // 138 and 333. The 0xEE fill shows which bytes the driver wrote.
    std::uint8_t record[464];
    std::memset(record, 0xEE, sizeof record);
    v4l2_ext_control control{};
    control.id = 0x00981003;
    control.size = sizeof record;
    control.ptr = record;
    v4l2_ext_controls controls{};
    controls.count = 1;
    controls.controls = &control;
    ASSERT_EQ(ioctl(fd, VIDIOC_G_EXT_CTRLS, &controls), 0);
    const auto field = [&record](int i) { return std::string(reinterpret_cast<char*>(record) + 8 + 65 * i, 65); };
    EXPECT_EQ(field(0), std::string(65, 'm'));
    // Texts shorter than 65 are padded with NUL to the field's end.
    EXPECT_EQ(field(1), std::string("Brixmo") + std::string(59, '\0'));
    EXPECT_EQ(field(2), std::string(65, 'f'));
    EXPECT_EQ(field(5), std::string("S1") + std::string(63, '\0'));
    // The last byte must be written as 0, so no 0xEE from the fill survives there.
    EXPECT_EQ(record[463], 0);
    EXPECT_EQ(close(fd), 0);
    simcam::RemoveAllNodes();
}

}  // namespace
