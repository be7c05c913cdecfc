// Costs on the path of every ISP register access: a filtered log statement, and
// register transfers through the ISP's BusDevice (mapping, byte order, lock, chunk
// loop) over two channels:
// - null_channel: a bridge that does nothing, so the figures are the library's
//   own work and nothing else;
// - driver_channel: the product's channel, the camera driver's transfer control
//   (VIDIOC_S_EXT_CTRLS, and VIDIOC_G_EXT_CTRLS for a read's answer), on a
//   simulated node, with the ISP found in the microcontroller's section table as
//   the camera module finds it. The simulated driver answers through an
//   interposed ioctl: no kernel entry and no bus time. On a board each transfer
//   adds a system call and a bus transaction; `transfers` counts them per access.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <vector>

#include "mcm/BusDevice.h"
#include "mcm/LogStream.h"
#include "mcm/McmDevice.h"
#include "simcam/Ap1302Model.h"
#include "simcam/Simcam.h"
#include "v4lx/HalvikCameraDriverBridge.h"

namespace {

constexpr const char* kNodePath = "/dev/video7";
constexpr std::uint16_t kIspSlaveAddress = 0x3C;

// A channel that only takes its lock and counts the transfers asked of it.
struct NullBridge : IMcmBridge {
    std::mutex mutex;
    std::uint8_t sink[256] = {};
    std::size_t transfers = 0;
    int write(std::uint16_t, const std::uint8_t* data, std::size_t length) override {
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(length);
        ++transfers;
        return 0;
    }
    void read(std::uint16_t, std::uint8_t* data, std::size_t length) override {
        for (std::size_t i = 0; i < length; ++i) {
            data[i] = sink[i & 0xFF];
        }
        ++transfers;
    }
    void lock() override { mutex.lock(); }
    void unlock() override { mutex.unlock(); }
};

enum class Channel { kNull, kDriver };

// The ISP device over one channel, and the transfers it made.
class Isp {
public:
    explicit Isp(Channel channel) {
        McmLogSettings quiet;  // defaults: DEBUG statements are filtered
        SetMcmLogSettingsForTesting(quiet);
        if (channel == Channel::kNull) {
            // The limits of the product's ISP device: reads of 2 bytes, writes of 256.
            null_ = std::make_shared<NullBridge>();
            auto impl = std::make_unique<McmBusDeviceImplementation>(McmConnection(null_, 2, 256));
            impl->AddMapping(AddressMapping{0x4000, 0x0000, 0xA000});
            impl->AddMapping(AddressMapping{0xE000, 0xE000, 0x100});
            impl->AddMapping(AddressMapping{0xF000, 0xF000, 0x100});
            device_ = std::make_unique<BusDevice>(std::move(impl));
        } else {
            node_ = simcam::AddCamera("Brixmo", kNodePath);
            McmDevice mcm(std::make_shared<HalvikCameraDriverBridge>(kNodePath));
            device_ = std::make_unique<BusDevice>(mcm.CreateI2cDevice(kIspSlaveAddress));
            TakeTransfers();
        }
    }
    ~Isp() {
        device_.reset();
        if (node_) {
            simcam::RemoveNode(kNodePath);
        }
    }
    BusDevice& Device() { return *device_; }

    // Transfers made since the last call. The simulated driver's and ISP's records
    // of them are emptied, so that they do not grow with the iterations.
    std::size_t TakeTransfers() {
        if (null_) {
            return std::exchange(null_->transfers, 0);
        }
        const auto count = static_cast<std::size_t>(node_->TransferCount());
        node_->ClearTransfers();
        auto lock = node_->Locked();
        if (auto* ap1302 = dynamic_cast<simcam::Ap1302Model*>(&node_->mcm.Isp())) {
            ap1302->ClearWrites();
        }
        return count;
    }

    // Runs `access` once per iteration and reports the transfers per access.
    template <class Access>
    void Run(benchmark::State& state, Access access) {
        std::size_t transfers = 0;
        std::int64_t sinceTaken = 0;
        for (auto _ : state) {
            access();
            if (++sinceTaken == 64) {
                state.PauseTiming();
                transfers += TakeTransfers();
                sinceTaken = 0;
                state.ResumeTiming();
            }
        }
        transfers += TakeTransfers();
        state.counters["transfers"] =
            benchmark::Counter(static_cast<double>(transfers), benchmark::Counter::kAvgIterations);
    }

private:
    std::shared_ptr<NullBridge> null_;
    std::shared_ptr<simcam::Node> node_;
    std::unique_ptr<BusDevice> device_;
};

void BM_FilteredDebugStatement(benchmark::State& state) {
    SetMcmLogSettingsForTesting(McmLogSettings{});
    int value = 0;
    for (auto _ : state) {
        MCM_LOG(kMcmCatRegister, kMcmDebug) << "DEBUG: value " << ++value << "\n";
    }
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_FilteredDebugStatement);

void BM_Write16(benchmark::State& state, Channel channel) {
    Isp isp(channel);
    std::uint16_t v = 0;
    isp.Run(state, [&] { isp.Device().Write16(0x1000, ++v); });
}
BENCHMARK_CAPTURE(BM_Write16, null_channel, Channel::kNull);
BENCHMARK_CAPTURE(BM_Write16, driver_channel, Channel::kDriver);

// Reads of the ISP are cut into 2-byte chunks.
void BM_Read32InTwoChunks(benchmark::State& state, Channel channel) {
    Isp isp(channel);
    std::uint32_t v = 0;
    isp.Run(state, [&] {
        isp.Device().Read32(0xE010, &v);
        benchmark::DoNotOptimize(v);
    });
}
BENCHMARK_CAPTURE(BM_Read32InTwoChunks, null_channel, Channel::kNull);
BENCHMARK_CAPTURE(BM_Read32InTwoChunks, driver_channel, Channel::kDriver);

// A block write; bytes per second only where the bytes go somewhere.
void BM_WriteBlock(benchmark::State& state, Channel channel) {
    Isp isp(channel);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(state.range(0)), 0x5A);
    isp.Run(state, [&] { isp.Device().WriteBlock(0x2000, block.data(), static_cast<std::int64_t>(block.size())); });
    if (channel == Channel::kDriver) {
        state.SetBytesProcessed(state.iterations() * state.range(0));
    }
}
BENCHMARK_CAPTURE(BM_WriteBlock, null_channel, Channel::kNull)->Arg(256)->Arg(4096);
BENCHMARK_CAPTURE(BM_WriteBlock, driver_channel, Channel::kDriver)->Arg(256)->Arg(4096);

}  // namespace
