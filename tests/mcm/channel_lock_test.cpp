// Whole transfers from several threads over one control channel: the chunks of
// one transfer are never interleaved with another's.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mcm/LogStream.h"
#include "mcm/McmDevice.h"
#include "simcam/Simcam.h"
#include "v4lx/HalvikCameraDriverBridge.h"

namespace {

// Three threads share one channel through separate devices. With a write limit of 4, each 16-byte
// block makes four writes. Each 64-byte serial read makes eight reads of 8 bytes.
TEST(ChannelLock, ChunksOfOneTransferStayTogether) {
    simcam::RemoveAllNodes();
    auto node = simcam::AddCamera("Brixmo", "/dev/video0");
    node->mcm.SetTransferLimits(4, 8);  // the microcontroller's first reads carry 8 bytes
    McmDevice mcm(std::make_shared<HalvikCameraDriverBridge>("/dev/video0"));
    BusDevice isp = mcm.CreateI2cDevice(0x3C);
    BusDevice memory = mcm.CreateSectionDevice(0);
    AbrmDevice abrm = mcm.CreateAbrmDevice();
    // Drops the traffic from construction and device creation, so only the threads' transfers are
    // checked.
    node->ClearTransfers();

    constexpr int kRounds = 50;
    const auto worker = [](BusDevice& device, std::uint8_t fill) {
        std::vector<std::uint8_t> block(16, fill);
        for (int i = 0; i < kRounds; ++i) {
            device.WriteBlock(0x0100, block.data(), 16);
        }
    };
    std::thread a(worker, std::ref(isp), 0xAA);
    std::thread b(worker, std::ref(memory), 0xBB);
    std::thread c([&] {
        for (int i = 0; i < kRounds; ++i) {
            abrm.GetSerialNumber();  // 64 bytes: 8 reads of 8
        }
    });
    a.join();
    b.join();
    c.join();

    const auto transfers = node->Transfers();
    // 2 devices * 50 rounds * 4 chunks, plus 50 * 8 reads, is 800 transfers.
    ASSERT_EQ(transfers.size(), 2u * kRounds * 4 + kRounds * 8u);
    std::size_t i = 0;
    // The log is read as whole groups. Any chunk of another transfer inside a group breaks either
    // its kind or its run of consecutive addresses.
    while (i < transfers.size()) {
        const bool write = transfers[i].kind == simcam::TransferLogEntry::kWrite;
        const std::size_t chunks = write ? 4 : 8;
        const std::size_t step = write ? 4 : 8;
        for (std::size_t k = 1; k < chunks; ++k) {
            ASSERT_EQ(transfers[i + k].kind, transfers[i].kind) << "at " << i + k;
            ASSERT_EQ(transfers[i + k].address, transfers[i].address + step * k) << "at " << i + k;
        }
        i += chunks;
    }
    simcam::RemoveAllNodes();
}

}  // namespace
