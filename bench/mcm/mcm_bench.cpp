// Costs on the path of every ISP register access: a filtered log statement and a
// register transfer through a BusDevice (mapping, byte order, lock, chunk loop).
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include "mcm/BusDevice.h"
#include "mcm/LogStream.h"

namespace {

// A channel that only takes its lock: measures the library's own work.
struct NullBridge : IMcmBridge {
    std::mutex mutex;
    std::uint8_t sink[256] = {};
    int write(std::uint16_t, const std::uint8_t* data, std::size_t length) override {
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(length);
        return 0;
    }
    void read(std::uint16_t, std::uint8_t* data, std::size_t length) override {
        for (std::size_t i = 0; i < length; ++i) {
            data[i] = sink[i & 0xFF];
        }
    }
    void lock() override { mutex.lock(); }
    void unlock() override { mutex.unlock(); }
};

BusDevice MakeIsp(std::int64_t readLimit, std::int64_t writeLimit) {
    auto impl = std::make_unique<McmBusDeviceImplementation>(
        McmConnection(std::make_shared<NullBridge>(), readLimit, writeLimit));
    impl->AddMapping(AddressMapping{0x4000, 0x0000, 0xA000});
    impl->AddMapping(AddressMapping{0xE000, 0xE000, 0x100});
    impl->AddMapping(AddressMapping{0xF000, 0xF000, 0x100});
    return BusDevice(std::move(impl));
}

void QuietLog() {
    McmLogSettings s;  // defaults: DEBUG statements are filtered
    SetMcmLogSettingsForTesting(s);
}

void BM_FilteredDebugStatement(benchmark::State& state) {
    QuietLog();
    int value = 0;
    for (auto _ : state) {
        MCM_LOG(kMcmCatRegister, kMcmDebug) << "DEBUG: value " << ++value << "\n";
    }
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_FilteredDebugStatement);

void BM_Write16(benchmark::State& state) {
    QuietLog();
    BusDevice isp = MakeIsp(2, 256);
    std::uint16_t v = 0;
    for (auto _ : state) {
        isp.Write16(0x1000, ++v);
    }
}
BENCHMARK(BM_Write16);

void BM_Read32InTwoChunks(benchmark::State& state) {
    QuietLog();
    BusDevice isp = MakeIsp(2, 256);
    std::uint32_t v = 0;
    for (auto _ : state) {
        isp.Read32(0xE010, &v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_Read32InTwoChunks);

void BM_WriteBlock(benchmark::State& state) {
    QuietLog();
    BusDevice isp = MakeIsp(2, 256);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        isp.WriteBlock(0x2000, block.data(), static_cast<std::int64_t>(block.size()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteBlock)->Arg(256)->Arg(4096);

}  // namespace
