// The capture engine alone, without the GenTL layer: frames from a simulated node
// (no rendering) into one consumer buffer announced straight to the engine, one at
// a time. Real time and process CPU per frame (the engine's grab thread included),
// frames per second, and vs_memcpy: the mean process CPU per frame over the mean
// CPU of one memcpy of the same bytes into one buffer (BM_Memcpy runs that copy on
// its own). The whole GenTL path, as a consumer drives it, is measured by
// bench/delivery.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "simcam/Simcam.h"
#include "simcam/Streaming.h"
#include "support/BenchSupport.h"
#include "v4lx/StreamGrabber.h"

namespace {

constexpr const char* kPath = "/dev/video9";
constexpr std::uint32_t kUyvy = 0x0210001F;
// Frames before the measured ones: each of the engine's driver buffers has been
// mapped and read through once, so first-touch page faults stay out of the figures.
constexpr int kWarmUpFrames = 16;

class Signal : public V4lX::StreamGrabber::IBufferAvailable {
public:
    void OnBufferAvailable() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_cv.notify_one();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_count > 0; });
        --m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_count = 0;
};

void BM_GrabberFrame(benchmark::State& state) {
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const std::size_t payload = std::size_t{width} * height * 2;

    auto node = simcam::AddCamera("Brixmo", kPath);
    simcam::StreamingNode& stream = simcam::StreamingOf(*node);
    simcam::StreamConfig config;
    config.followIsp = false;    // the capture side alone: no camera module drives the ISP
    config.framesPerSecond = 0;  // a frame each time the loop asks for one
    config.render = false;
    stream.SetConfig(config);

    std::recursive_mutex deviceMutex;
    Signal signal;
    std::vector<std::uint8_t> memory(payload);
    double cpuSeconds = 0;
    long faults = 0;
    {
        V4lX::StreamGrabber grabber(&deviceMutex);
        grabber.SetDevicePath(kPath);
        grabber.SetBufferAvailableListener(&signal);
        grabber.SetWidth(width);
        grabber.SetHeight(height);
        grabber.SetPixelFormat(kUyvy);
        grabber.SetPayloadSize(payload);
        std::uint64_t id = 0;
        if (grabber.Open() != 0 || grabber.PrepareCapture() != 0 || grabber.startCapturing() != 0 ||
            grabber.AnnounceBuffer(memory.data(), payload, &id) != 0) {
            state.SkipWithError("capture set-up failed");
            simcam::RemoveAllNodes();
            return;
        }
        GrabResult result;
        const auto frame = [&] {
            grabber.QueueBuffer(id, nullptr);
            stream.EmitFrame();
            signal.Wait();
            grabber.RetrieveResult(&result, nullptr);
        };
        for (int i = 0; i < kWarmUpFrames; ++i) {
            frame();
        }
        const double cpuStart = benchsupport::ProcessCpuSeconds();
        const long faultsStart = benchsupport::CountsNow().pageFaults;
        for (auto _ : state) {
            frame();
        }
        cpuSeconds = benchsupport::ProcessCpuSeconds() - cpuStart;
        faults = benchsupport::CountsNow().pageFaults - faultsStart;
        grabber.Close();
    }
    simcam::RemoveAllNodes();

    state.SetLabel("capture engine only, one buffer");
    const double frames = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(frames * payload));
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["faults"] = static_cast<double>(faults) / frames;
    state.counters["vs_memcpy"] = cpuSeconds / frames / benchsupport::MeanMemcpyCpuSeconds(payload, 1);
}

// The same copy without the engine: from four source buffers in turn, as the
// frames come from the four driver buffers.
void BM_Memcpy(benchmark::State& state) {
    const std::size_t bytes = std::size_t(state.range(0)) * std::size_t(state.range(1)) * 2;
    std::vector<std::vector<std::uint8_t>> from(4, std::vector<std::uint8_t>(bytes, 1));
    std::vector<std::uint8_t> to(bytes);
    std::size_t next = 0;
    for (auto _ : state) {
        std::memcpy(to.data(), from[next++ % from.size()].data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Full sensor of each model, then a small region.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({2592, 1944})->Args({4208, 3120})->Args({320, 240});
}

BENCHMARK(BM_GrabberFrame)->Apply(Sizes)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Apply(Sizes)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
