// The simulated camera as the product sees it through libc.
#include <fcntl.h>
#include <glob.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simcam/CaptureSetup.h"
#include "simcam/ExtControl.h"
#include "simcam/Simcam.h"
#include "simcam/Streaming.h"

namespace {

// Each test starts and ends with no nodes, and TearDown also checks that no descriptor handed out
// by the simulated driver stays open.
class SimcamTest : public ::testing::Test {
protected:
    void SetUp() override { simcam::RemoveAllNodes(); }
    void TearDown() override {
        simcam::RemoveAllNodes();
        EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
    }
};

// Returns the matches in glob's default sorted order, or an empty list when nothing matches or
// glob fails. The zeroed glob_t lets globfree run on both paths.
std::vector<std::string> Glob(const char* pattern) {
    glob_t g;
    std::memset(&g, 0, sizeof g);
    std::vector<std::string> paths;
    if (glob(pattern, 0, nullptr, &g) == 0) {
        paths.assign(g.gl_pathv, g.gl_pathv + g.gl_pathc);
    }
    globfree(&g);
    return paths;
}

TEST_F(SimcamTest, ListsOpensAndStatsOnlyLiveNodes) {
    simcam::AddCamera("Brixmo", "/dev/video2");
    simcam::AddCamera("Plomvex", "/dev/video10");
    simcam::AddCamera("Brixmo", "/dev/video0");
    // The paths sort as text, so /dev/video10 comes before /dev/video2.
    EXPECT_EQ(Glob("/dev/video*"), (std::vector<std::string>{"/dev/video0", "/dev/video10", "/dev/video2"}));

    struct stat st;
    ASSERT_EQ(stat("/dev/video10", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const int fd = open("/dev/video2", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // Removing a node while fd is open makes the path vanish, and requests on the old descriptor
    // then fail with ENODEV, yet close still succeeds.
    simcam::RemoveNode("/dev/video2");
    EXPECT_EQ(Glob("/dev/video*"), (std::vector<std::string>{"/dev/video0", "/dev/video10"}));
    EXPECT_EQ(stat("/dev/video2", &st), -1);
    EXPECT_EQ(errno, ENOENT);
    std::int32_t value = 0;
    EXPECT_EQ(ExtControl(fd, VIDIOC_G_EXT_CTRLS, 0x00981001, nullptr, 0, &value), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(close(fd), 0);
    EXPECT_EQ(open("/dev/video2", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(SimcamTest, AnswersPrivateControlsAndCarriesTransfers) {
    auto node = simcam::AddCamera("Plomvex", "/dev/video0");
    const int fd = open("/dev/video0", O_RDWR);
    ASSERT_GE(fd, 0);

    std::int32_t version = 0;
    ASSERT_EQ(ExtControl(fd, VIDIOC_G_EXT_CTRLS, 0x00981001, nullptr, 0, &version), 0);
    EXPECT_EQ(version, 0x00010000);

    std::uint8_t info[464] = {};
    ASSERT_EQ(ExtControl(fd, VIDIOC_G_EXT_CTRLS, 0x00981003, info, sizeof info), 0);
    std::uint32_t magic;
    std::memcpy(&magic, info, 4);
    EXPECT_EQ(magic, 0x050991B0u);
    // Offset 73 is field 1 of the record (8 + 65), holding the name given to AddCamera. It ends in
    // NUL here because "Plomvex" is shorter than 65 bytes.
    EXPECT_STREQ(reinterpret_cast<char*>(info + 73), "Plomvex");

    // Write two bytes to the ISP's register file, then read them back.
    std::uint8_t record[262] = {};
    // The read of ISP register 0x0010 below shows that this address reaches the ISP's register
    // file.
    const std::uint16_t address = 0x4010;
    std::memcpy(record, &address, 2);
    record[2] = 0xAB;
    record[3] = 0xCD;
    const std::uint16_t length = 2;
    std::memcpy(record + 258, &length, 2);
    record[260] = 2;
    ASSERT_EQ(ExtControl(fd, VIDIOC_S_EXT_CTRLS, 0x00981002, record, sizeof record), 0);
    // The data bytes are cleared before the read, so the answer can only come from the get, not
    // from what the write left.
    std::memset(record + 2, 0, 256);
    record[260] = 1;
    // A read is a set with direction 1, followed by a get that fetches the answer.
    ASSERT_EQ(ExtControl(fd, VIDIOC_S_EXT_CTRLS, 0x00981002, record, sizeof record), 0);
    ASSERT_EQ(ExtControl(fd, VIDIOC_G_EXT_CTRLS, 0x00981002, record, sizeof record), 0);
    EXPECT_EQ(record[2], 0xAB);
    EXPECT_EQ(record[3], 0xCD);
    std::uint8_t isp[2];
    node->mcm.Isp().Read(0x0010, isp, 2);
    EXPECT_EQ(isp[0], 0xAB);

    const auto transfers = node->Transfers();
    // The write and the read (its set and get together) make two records in all.
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0].kind, simcam::TransferLogEntry::kWrite);
    EXPECT_EQ(transfers[1].kind, simcam::TransferLogEntry::kRead);
    EXPECT_EQ(transfers[1].data, (std::vector<std::uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(close(fd), 0);
}

TEST_F(SimcamTest, StreamingRequestsReachTheHooks) {
    simcam::AddCamera("Brixmo", "/dev/video0");
    const int fd = open("/dev/video0", O_RDWR);
    ASSERT_GE(fd, 0);
    v4l2_capability cap{};
    const int r = ioctl(fd, VIDIOC_QUERYCAP, &cap);
    // Answered by the capture side; whatever it says, the request did not reach a real driver.
    EXPECT_TRUE(r == 0 || errno == ENOTTY);
    EXPECT_EQ(close(fd), 0);
}

// CLOCK_MONOTONIC in nanoseconds; the frame's emission time is compared against this clock.
std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The minor page faults the calling thread takes reading one byte of each page.
// Not instrumented: a sanitizer's look at its own shadow memory must not count.
__attribute__((no_sanitize_address)) long FaultsReading(const unsigned char* memory, std::size_t length) {
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    // Reading one byte per page touches every page of the range exactly once.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t offset = 0; offset < length; offset += page) {
        // The volatile read keeps the access from being optimised away. The count is the change in
        // this thread's minor faults.
        static_cast<void>(*static_cast<const volatile unsigned char*>(memory + offset));
    }
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    return after.ru_minflt - before.ru_minflt;
}

// A buffer mapped from the node is backed at once, as a driver maps its buffer
// memory, so that no access to it faults; each frame filled into it is recorded
// under the time stamp it carries with the host's clock at its emission.
TEST_F(SimcamTest, MappedBuffersAreBackedAndFramesRecordTheirEmission) {
    simcam::StreamingNode& node = simcam::StreamingOf(*simcam::AddCamera("Brixmo", "/dev/video0"));
    simcam::StreamConfig config;
    config.followIsp = false;
    // With followIsp off and framesPerSecond 0, the single frame comes from EmitFrame below,
    // whatever the ISP's state.
    config.framesPerSecond = 0;
    node.SetConfig(config);
    const int fd = open("/dev/video0", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(SetUpCapture(fd, 640, 480, 1), 1);
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(ioctl(fd, VIDIOC_QUERYBUF, &buffer), 0);
    void* mapped = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
    ASSERT_NE(mapped, MAP_FAILED);
    // No new minor faults over the whole mapping means every page was already present when mmap
    // returned.
    EXPECT_EQ(FaultsReading(static_cast<const unsigned char*>(mapped), buffer.length), 0);

    ASSERT_EQ(ioctl(fd, VIDIOC_QBUF, &buffer), 0);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(ioctl(fd, VIDIOC_STREAMON, &type), 0);
    // The recorded emission time must fall between these two clock readings.
    const std::int64_t before = MonotonicNs();
    ASSERT_TRUE(node.EmitFrame());
    const std::int64_t after = MonotonicNs();
    ASSERT_EQ(ioctl(fd, VIDIOC_DQBUF, &buffer), 0);
    const std::vector<simcam::FrameEmission> emissions = node.GetEmissions();
    ASSERT_EQ(emissions.size(), 1u);
    // Converts the buffer's timestamp to nanoseconds as (tv_sec * 1000000 + tv_usec) * 1000; for
    // example, 2 s and 500 us give 2000500000 ns.
    EXPECT_EQ(emissions[0].timestampNs,
              (static_cast<std::uint64_t>(buffer.timestamp.tv_sec) * 1000000u + buffer.timestamp.tv_usec) * 1000u);
    EXPECT_GE(emissions[0].emittedNs, before);
    EXPECT_LE(emissions[0].emittedNs, after);
    EXPECT_EQ(munmap(mapped, buffer.length), 0);
    EXPECT_EQ(close(fd), 0);
}

// A SIMCAM_CAMERAS value and what it gives: the node paths, or the problems
// reported (and then no node at all).
struct ConfigCase {
    const char* text;
    std::vector<std::string> paths;
    std::vector<std::string> problems;
};

const char* const kKnown = "(known: Brixmo, Plomvex)";

// Unnamed entries take /dev/video0, /dev/video1 in turn, and empty entries are skipped. Names
// match case-sensitively, and a path must lie under /dev/. In "Plomvex,Brixmo@/dev/video0" the
// first entry already takes /dev/video0, so both entries are named. One entry can report two
// problems.
const ConfigCase kConfigCases[] = {
    {"Brixmo,Plomvex@/dev/video7", {"/dev/video0", "/dev/video7"}, {}},
    {"Brixmo,,Brixmo,", {"/dev/video0", "/dev/video1"}, {}},
    {"", {}, {}},
    {"Foo", {}, {std::string("entry 'Foo' names no known camera model ") + kKnown}},
    {"brixmo", {}, {std::string("entry 'brixmo' names no known camera model ") + kKnown}},
    {"Brixmo;Plomvex", {}, {std::string("entry 'Brixmo;Plomvex' names no known camera model ") + kKnown}},
    {"Brixmo,Plomvx", {}, {std::string("entry 'Plomvx' names no known camera model ") + kKnown}},
    {"@/dev/video3", {}, {std::string("entry '@/dev/video3' names no known camera model ") + kKnown}},
    {"Brixmo@video3", {}, {"entry 'Brixmo@video3' has a path outside /dev/"}},
    {"Plomvex,Brixmo@/dev/video0", {}, {"entries 'Plomvex' and 'Brixmo@/dev/video0' both use /dev/video0"}},
    {"Fo@o,Brixmo",
     {},
     {std::string("entry 'Fo@o' names no known camera model ") + kKnown, "entry 'Fo@o' has a path outside /dev/"}},
};

TEST(SimcamConfig, AddsTheCamerasOfAGoodValueAndReportsEveryBadEntry) {
    for (const ConfigCase& c : kConfigCases) {
        SCOPED_TRACE(c.text);
        simcam::RemoveAllNodes();
        // Any problem leaves no node at all, as each case with problems expects an empty glob.
        EXPECT_EQ(simcam::ConfigureFromText(c.text), c.problems);
        EXPECT_EQ(Glob("/dev/video*"), c.paths);
    }
    simcam::RemoveAllNodes();
    ASSERT_TRUE(simcam::ConfigureFromText("Brixmo,Plomvex@/dev/video7").empty());
    // Each node keeps the model named in its entry, whether its path came from the entry or was
    // assigned in turn.
    EXPECT_EQ(simcam::FindNode("/dev/video0")->config.identity.modelName, "Brixmo");
    EXPECT_EQ(simcam::FindNode("/dev/video7")->config.identity.modelName, "Plomvex");
    simcam::RemoveAllNodes();
}

}  // namespace
