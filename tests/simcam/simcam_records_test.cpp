// The simulated driver's own bookkeeping: the short-read knob and the records of
// transfers, ISP writes and node opens, which must stay bounded however long a run lasts.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "simcam/Ap1302Model.h"
#include "simcam/Simcam.h"

namespace {

constexpr std::uint32_t kTransferControl = 0x00981002;
constexpr std::uint16_t kIspRegisterFile = 0x4010;  // CCI address of ISP register 0x0010

// One request on the driver's transfer control: set (carry a transfer) or get
// (fetch the answer of the last read). The record is the control's 262 bytes.
int TransferControl(int fd, unsigned long request, std::uint8_t (&record)[262]) {
    v4l2_ext_control control{};
    control.id = kTransferControl;
    control.size = sizeof record;
    control.ptr = record;
    v4l2_ext_controls controls{};
    controls.count = 1;
    controls.controls = &control;
    return ioctl(fd, request, &controls);
}

int Carry(int fd, bool write, std::uint16_t address, const std::vector<std::uint8_t>& bytes, std::uint16_t length) {
    std::uint8_t record[262] = {};
    std::memcpy(record, &address, 2);
    std::copy(bytes.begin(), bytes.end(), record + 2);
    std::memcpy(record + 258, &length, 2);
    record[260] = write ? 2 : 1;
    return TransferControl(fd, VIDIOC_S_EXT_CTRLS, record);
}

class SimcamRecords : public ::testing::Test {
protected:
    void SetUp() override {
        simcam::RemoveAllNodes();
        node_ = simcam::AddCamera("Brixmo", "/dev/video0");
        fd_ = open("/dev/video0", O_RDWR);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        EXPECT_EQ(close(fd_), 0);
        simcam::RemoveAllNodes();
    }

    std::shared_ptr<simcam::Node> node_;
    int fd_ = -1;
};

// A read answered with fewer bytes than asked, down to none at all; each case on
// a descriptor of its own, whose first answer it is.
TEST_F(SimcamRecords, ShortReadKnobAnswersWithFewerBytes) {
    const std::vector<std::uint8_t> stored{0x11, 0x22, 0x33, 0x44};
    ASSERT_EQ(Carry(fd_, true, kIspRegisterFile, stored, 4), 0);
    struct Case {
        std::uint16_t shortBy;
        std::uint16_t answered;
    };
    for (const Case c : {Case{0, 4}, Case{1, 3}, Case{3, 1}, Case{4, 0}, Case{9, 0}}) {
        {
            auto lock = node_->Locked();
            node_->faults.shortReadBy = c.shortBy;
        }
        const int fd = open("/dev/video0", O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(Carry(fd, false, kIspRegisterFile, {}, 4), 0) << c.shortBy;
        std::uint8_t record[262];
        std::memset(record, 0xEE, sizeof record);
        ASSERT_EQ(TransferControl(fd, VIDIOC_G_EXT_CTRLS, record), 0) << c.shortBy;
        EXPECT_EQ(close(fd), 0);
        std::uint16_t length = 0;
        std::memcpy(&length, record + 258, 2);
        EXPECT_EQ(length, c.answered) << c.shortBy;
        const std::vector<std::uint8_t> data(record + 2, record + 2 + 4);
        std::vector<std::uint8_t> expected(stored.begin(), stored.begin() + c.answered);
        expected.resize(4, 0);  // the rest of the answer field is cleared
        EXPECT_EQ(data, expected) << c.shortBy;
        EXPECT_EQ(node_->Transfers().back().data.size(), c.answered) << c.shortBy;
    }
}

TEST_F(SimcamRecords, TransferRecordKeepsTheLatestAndCountsAll) {
    const std::size_t total = simcam::kRecentRecordCapacity + 10;
    for (std::size_t i = 0; i < total; ++i) {
        const auto tag = static_cast<std::uint8_t>(i);
        ASSERT_EQ(Carry(fd_, true, static_cast<std::uint16_t>(0x2000 + (i % 0x800) * 2), {tag, tag}, 2), 0);
    }
    const auto transfers = node_->Transfers();
    ASSERT_EQ(transfers.size(), simcam::kRecentRecordCapacity);
    EXPECT_EQ(transfers.front().address, 0x2000 + 10 * 2) << "the oldest ten are dropped";
    EXPECT_EQ(transfers.back().data,
              (std::vector<std::uint8_t>{static_cast<std::uint8_t>(total - 1), static_cast<std::uint8_t>(total - 1)}));
    EXPECT_EQ(node_->TransferCount(), total);

    node_->ClearTransfers();
    EXPECT_TRUE(node_->Transfers().empty());
    EXPECT_EQ(node_->TransferCount(), 0u);
    ASSERT_EQ(Carry(fd_, false, kIspRegisterFile, {}, 2), 0);
    EXPECT_EQ(node_->Transfers().size(), 1u);
    EXPECT_EQ(node_->TransferCount(), 1u);
}

// Discovery opens every node each time it runs: the record of opens keeps the latest.
TEST_F(SimcamRecords, OpenFlagsRecordKeepsTheLatest) {
    const std::size_t total = simcam::kRecentRecordCapacity + 10;
    for (std::size_t i = 1; i < total; ++i) {
        const int fd = open("/dev/video0", i + 1 == total ? O_RDONLY : O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0) << i;
        ASSERT_EQ(close(fd), 0) << i;
    }
    const std::vector<int> flags = node_->OpenFlags();
    ASSERT_EQ(flags.size(), simcam::kRecentRecordCapacity);
    constexpr int kAsked = O_ACCMODE | O_CLOEXEC;
    EXPECT_EQ(flags.front() & kAsked, O_RDWR | O_CLOEXEC) << "the oldest ten are dropped, the fixture's own among them";
    EXPECT_EQ(flags.back() & kAsked, O_RDONLY);
}

TEST(SimcamIspRecord, KeepsTheLatestWritesAndCountsAll) {
    simcam::Ap1302Model isp("Brixmo");
    const std::size_t total = simcam::kRecentRecordCapacity + 10;
    for (std::size_t i = 0; i < total; ++i) {
        const std::uint8_t bytes[2] = {0, static_cast<std::uint8_t>(i)};
        isp.Write(static_cast<std::uint16_t>(0x0100 + (i % 0x100) * 2), bytes, 2);
    }
    ASSERT_EQ(isp.Writes().size(), simcam::kRecentRecordCapacity);
    EXPECT_EQ(isp.Writes().front().address, 0x0100 + 10 * 2) << "the oldest ten are dropped";
    EXPECT_EQ(isp.Writes().back().data, (std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(total - 1)}));
    EXPECT_EQ(isp.Writes().Total(), total);

    isp.ClearWrites();
    EXPECT_TRUE(isp.Writes().empty());
    EXPECT_EQ(isp.Writes().Total(), 0u);
}

}  // namespace
