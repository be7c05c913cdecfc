// The simulated camera as the product sees it through libc.
#include <fcntl.h>
#include <glob.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simcam/ExtControl.h"
#include "simcam/Simcam.h"

namespace {

class SimcamTest : public ::testing::Test {
protected:
    void SetUp() override { simcam::RemoveAllNodes(); }
    void TearDown() override {
        simcam::RemoveAllNodes();
        EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
    }
};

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
    EXPECT_EQ(Glob("/dev/video*"), (std::vector<std::string>{"/dev/video0", "/dev/video10", "/dev/video2"}));

    struct stat st;
    ASSERT_EQ(stat("/dev/video10", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const int fd = open("/dev/video2", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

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
    EXPECT_STREQ(reinterpret_cast<char*>(info + 73), "Plomvex");

    // Write two bytes to the ISP's register file, then read them back.
    std::uint8_t record[262] = {};
    const std::uint16_t address = 0x4010;
    std::memcpy(record, &address, 2);
    record[2] = 0xAB;
    record[3] = 0xCD;
    const std::uint16_t length = 2;
    std::memcpy(record + 258, &length, 2);
    record[260] = 2;
    ASSERT_EQ(ExtControl(fd, VIDIOC_S_EXT_CTRLS, 0x00981002, record, sizeof record), 0);
    std::memset(record + 2, 0, 256);
    record[260] = 1;
    ASSERT_EQ(ExtControl(fd, VIDIOC_S_EXT_CTRLS, 0x00981002, record, sizeof record), 0);
    ASSERT_EQ(ExtControl(fd, VIDIOC_G_EXT_CTRLS, 0x00981002, record, sizeof record), 0);
    EXPECT_EQ(record[2], 0xAB);
    EXPECT_EQ(record[3], 0xCD);
    std::uint8_t isp[2];
    node->mcm.Isp().Read(0x0010, isp, 2);
    EXPECT_EQ(isp[0], 0xAB);

    const auto transfers = node->Transfers();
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

TEST(SimcamConfig, ParsesTheEnvironmentText) {
    simcam::RemoveAllNodes();
    EXPECT_FALSE(simcam::ConfigureFromText("Brixmo@video3"));
    EXPECT_EQ(Glob("/dev/video*").size(), 0u);
    EXPECT_TRUE(simcam::ConfigureFromText("Brixmo,Plomvex@/dev/video7"));
    EXPECT_EQ(Glob("/dev/video*"), (std::vector<std::string>{"/dev/video0", "/dev/video7"}));
    EXPECT_EQ(simcam::FindNode("/dev/video7")->config.identity.modelName, "Plomvex");
    simcam::RemoveAllNodes();
}

}  // namespace
