// Frame delivery from a simulated camera node to the consumer, frames produced on
// request, in one process:
// - V4l2Loop: a plain V4L2 mmap capture loop that copies each frame into the
//   application's memory (the floor any producer is measured against);
// - GenTLLoop: the same frames through a producer's exported functions, as a
//   consumer streams them: EventGetData, DSGetBufferInfo and DSQueueBuffer per frame;
// - TwoThreadConsumer: a camera streaming at a fixed rate into a consumer whose one
//   thread waits in EventGetData while a second reads the buffer information and
//   requeues;
// - FirstFrame: from DSStartAcquisition to the consumer holding the first frame,
//   in buffers the producer allocated (DSAllocAndAnnounceBuffer), a fresh session
//   each time.
// CPU time is the whole process's (the producer's grab thread and the simulated
// driver included); the loops use four buffers and run 16 frames before the
// measured ones. Counters:
// - cpu_us: process CPU per frame; csw, faults: context switches (voluntary and
//   not) and page faults per frame;
// - sys, sys_futex, sys_poll, sys_read, sys_write, sys_ioctl, sys_other: system
//   calls per frame, all and by kind, counted by the kernel for every thread of
//   the process (absent where the kernel's syscall tracepoints cannot be read);
// - p99_us, max_us, over_1ms: from the frame's emission on the host's monotonic
//   clock to the consumer holding the frame (EventGetData returned; the copy done
//   in the plain loop), and the number of frames that took longer than 1 ms;
// - memcpy_us, vs_memcpy (the loops): mean CPU of one memcpy of the frame (four
//   sources into four destinations, measured right before and right after the
//   run) and cpu_us over it;
// - vs_v4l2 (GenTLLoop, ThreadHandOff): cpu_us over V4l2Loop's of the same size,
//   when that ran before in the same process; vs_floor (GenTLLoop at 320x240):
//   cpu_us over ThreadHandOff's of the same run;
// - empty_wakes (GenTL): EventGetData calls per frame that woke without a buffer
//   (GC_ERR_NO_DATA; the consumer waits again);
// - dropped, lost (TwoThreadConsumer): frames the camera produced while no driver
//   buffer was queued, and frames the producer lost (no consumer buffer queued);
// - prepare_ms, copy_faults (FirstFrame): opening the session up to the start
//   (the buffers allocated and announced with it), and the page faults from the
//   first frame's emission to its delivery (the grab thread's copy into a buffer
//   no frame has been copied into yet); the time is the manual one.
// ThreadHandOff is the floor of any delivery through a grab thread, without
// producer code: the system calls, the two thread wake-ups and the frame copy
// right after a wake-up that the GenTL path has per frame, at 320x240.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "delivery/GenTLSession.h"
#include "delivery/V4l2Capture.h"
#include "simcam/Simcam.h"
#include "simcam/Streaming.h"
#include "support/BenchSupport.h"
#include "support/SyscallCounters.h"

namespace {

using benchsupport::Latencies;
using benchsupport::MonotonicNs;
using benchsupport::ProcessCpuSeconds;
using benchsupport::SyscallCounters;

constexpr const char* kNodePath = "/dev/video0";
constexpr std::uint32_t kBufferCount = 4;
// Frames before the measured ones, so that every buffer and every mapping has
// been through a frame: no first-touch page faults in the figures.
constexpr int kWarmUpFrames = 16;
constexpr int kWaitMs = 5000;
constexpr std::int64_t kOneMs = 1000000;

struct Size {
    const char* model;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t Bytes() const { return std::size_t{width} * height * 2; }  // UYVY
    std::string Name() const { return std::string(model) + "/" + std::to_string(width) + "x" + std::to_string(height); }
};

// A region, then the full sensor of each model.
const Size kSizes[] = {{"Brixmo", 320, 240}, {"Brixmo", 2592, 1944}, {"Plomvex", 4208, 3120}};

// The simulated node of the model; kept while benchmarks of the same model run,
// so that both loops capture from the very same node.
simcam::StreamingNode& NodeOf(const std::string& model, double framesPerSecond) {
    static std::string current;
    static std::shared_ptr<simcam::Node> node;
    if (!node || current != model) {
        simcam::RemoveAllNodes();
        node = simcam::AddCamera(model, kNodePath);
        current = model;
    }
    simcam::StreamingNode& stream = simcam::StreamingOf(*node);
    simcam::StreamConfig config;
    config.followIsp = false;                  // the capture side alone: no camera module drives the ISP
    config.framesPerSecond = framesPerSecond;  // 0: a frame each time the loop asks for one
    config.render = false;
    stream.SetConfig(config);
    return stream;
}

std::map<std::string, GenTLApi*>& Producers() {
    static std::map<std::string, GenTLApi*> loaded;
    return loaded;
}

// The model's producer, loaded and initialised once.
GenTLApi* ProducerOf(const std::string& model, std::string& error) {
    auto& loaded = Producers();
    auto it = loaded.find(model);
    if (it != loaded.end()) {
        return it->second;
    }
    auto api = std::make_unique<GenTLApi>();
    const char* path = model == "Plomvex" ? XOLM_PLOMVEX_PRODUCER : XOLM_BRIXMO_PRODUCER;
    if (!LoadGenTL(path, *api, error)) {
        return nullptr;
    }
    if (api->GCInitLib() != GC_ERR_SUCCESS) {
        error = "GCInitLib failed";
        return nullptr;
    }
    return loaded[model] = api.release();
}

// Process CPU time, context switches, page faults and system calls over the
// measured frames.
class Meter {
public:
    Meter()
        : cpu_(ProcessCpuSeconds()), counts_(benchsupport::CountsNow()), syscalls_(SyscallCounters::Instance().Now()) {}
    void Report(benchmark::State& state, const Size& size, Latencies& latencies) const {
        const double frames = static_cast<double>(state.iterations());
        if (frames == 0) {
            return;
        }
        SyscallCounters::Instance().Report(state, syscalls_, frames);
        state.counters["cpu_us"] = (ProcessCpuSeconds() - cpu_) / frames * 1e6;
        const benchsupport::ProcessCounts counts = benchsupport::CountsNow();
        state.counters["csw"] = static_cast<double>(counts.contextSwitches - counts_.contextSwitches) / frames;
        state.counters["faults"] = static_cast<double>(counts.pageFaults - counts_.pageFaults) / frames;
        state.counters["p99_us"] = latencies.PercentileUs(99);
        state.counters["max_us"] = latencies.MaxUs();
        state.counters["over_1ms"] = static_cast<double>(latencies.CountAbove(kOneMs));
        state.SetBytesProcessed(static_cast<std::int64_t>(frames * static_cast<double>(size.Bytes())));
    }
    // The same against one memcpy of the frame: the mean of `memcpyBeforeUs`,
    // measured before the frames, and a measurement after them, so that a change
    // of the memory bandwidth during the run (other jobs) weighs less.
    void ReportWithMemcpy(benchmark::State& state, const Size& size, Latencies& latencies,
                          double memcpyBeforeUs) const {
        Report(state, size, latencies);
        if (state.iterations() == 0) {
            return;
        }
        const double memcpyUs = (memcpyBeforeUs + MemcpyUs(size)) / 2;
        state.counters["memcpy_us"] = memcpyUs;
        state.counters["vs_memcpy"] = state.counters["cpu_us"] / memcpyUs;
    }

    static double MemcpyUs(const Size& size) {
        return benchsupport::MeanMemcpyCpuSeconds(size.Bytes(), kBufferCount) * 1e6;
    }

private:
    double cpu_;
    benchsupport::ProcessCounts counts_;
    SyscallCounters::Counts syscalls_;
};

// CPU per frame of the last V4l2Loop run of each size.
std::map<std::string, double>& V4l2CpuUs() {
    static std::map<std::string, double> measured;
    return measured;
}

// CPU per frame of the last ThreadHandOff run; 0 before the first.
double& FloorCpuUs() {
    static double measured = 0;
    return measured;
}

// cpu_us over `reference`, as the counter `name`, when both are known.
void ReportRatio(benchmark::State& state, const char* name, double reference) {
    if (reference > 0 && state.iterations() > 0) {
        state.counters[name] = state.counters["cpu_us"] / reference;
    }
}

// kWarmUpFrames frames, then one per iteration: each asked of the node, then
// taken by `take`, which reports its latency and false on failure.
template <class Take>
void RunFrames(benchmark::State& state, const Size& size, simcam::StreamingNode& node, Take take) {
    std::int64_t latency = 0;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        node.EmitFrame();
        if (!take(&latency)) {
            state.SkipWithError("no frame");
            return;
        }
    }
    Latencies latencies;
    latencies.Reserve(static_cast<std::size_t>(state.max_iterations));
    const double memcpyBeforeUs = Meter::MemcpyUs(size);
    const Meter meter;
    for (auto _ : state) {
        node.EmitFrame();
        if (!take(&latency)) {
            state.SkipWithError("no frame");
            break;
        }
        latencies.Add(latency);
    }
    meter.ReportWithMemcpy(state, size, latencies, memcpyBeforeUs);
}

void V4l2Loop(benchmark::State& state, Size size) {
    simcam::StreamingNode& node = NodeOf(size.model, 0);
    V4l2Capture capture;
    std::string error;
    if (!capture.Start(kNodePath, size.width, size.height, kBufferCount, error)) {
        state.SkipWithError((error + " failed").c_str());
        return;
    }
    // The application's buffers, used in turn like the consumer buffers of the GenTL loop.
    std::vector<std::vector<std::uint8_t>> memory(kBufferCount, std::vector<std::uint8_t>(capture.FrameBytes(), 1));
    std::size_t next = 0;
    RunFrames(state, size, node, [&](std::int64_t* latency) {
        std::vector<std::uint8_t>& to = memory[next++ % memory.size()];
        return capture.Grab(to.data(), to.size(), kWaitMs, latency);
    });
    V4l2CpuUs()[size.Name()] = state.counters["cpu_us"];
}

// EventGetData calls that woke without a buffer, per frame.
void ReportEmptyWakeUps(benchmark::State& state, std::uint64_t count) {
    if (state.iterations() > 0) {
        state.counters["empty_wakes"] = static_cast<double>(count) / static_cast<double>(state.iterations());
    }
}

// The model's producer streaming frames of the size into kBufferCount buffers
// (prepared only, when not `start`); null, with the run skipped, on failure.
std::unique_ptr<GenTLSession> OpenSession(benchmark::State& state, const Size& size,
                                          GenTLSession::Memory memory = GenTLSession::Memory::kConsumer,
                                          bool start = true) {
    std::string error;
    GenTLApi* api = ProducerOf(size.model, error);
    if (api == nullptr) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    auto session = std::make_unique<GenTLSession>(*api);
    if (!session->Prepare(size.width, size.height, kBufferCount, memory, error) || (start && !session->Start(error))) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    if (session->Payload() != size.Bytes()) {
        state.SkipWithError("the payload is not the frame size asked for");
        return nullptr;
    }
    return session;
}

void GenTLLoop(benchmark::State& state, Size size) {
    simcam::StreamingNode& node = NodeOf(size.model, 0);
    const std::unique_ptr<GenTLSession> session = OpenSession(state, size);
    if (!session) {
        return;
    }
    int taken = 0;
    std::uint64_t emptyBefore = 0;
    RunFrames(state, size, node, [&](std::int64_t* latency) {
        if (taken++ == kWarmUpFrames) {
            emptyBefore = session->EmptyWakeUps();  // the first measured frame
        }
        GC_ERROR status = GC_ERR_SUCCESS;
        void* buffer = session->NextBuffer(kWaitMs, &status);
        const std::int64_t held = MonotonicNs();
        if (buffer == nullptr) {
            return false;
        }
        // A frame on request is stamped with the host's monotonic clock when emitted.
        *latency = held - static_cast<std::int64_t>(session->Timestamp(buffer));
        return session->Requeue(buffer) == GC_ERR_SUCCESS;
    });
    ReportEmptyWakeUps(state, session->EmptyWakeUps() - emptyBefore);
    ReportRatio(state, "vs_v4l2", V4l2CpuUs()[size.Name()]);
    if (size.Name() == kSizes[0].Name()) {
        ReportRatio(state, "vs_floor", FloorCpuUs());
    }
}

// A delivered frame: the time stamp of its buffer and when the consumer held it.
struct Held {
    std::uint64_t timestampNs;
    std::int64_t heldNs;
};

// Latencies from each frame's emission on the host clock (the node's record,
// found by the buffer's time stamp) to the consumer holding it; frames the
// record no longer holds are left out.
Latencies FromEmission(const std::vector<simcam::FrameEmission>& emissions, const std::vector<Held>& held) {
    std::unordered_map<std::uint64_t, std::int64_t> emitted;
    for (const simcam::FrameEmission& emission : emissions) {
        emitted[emission.timestampNs] = emission.emittedNs;
    }
    Latencies latencies;
    latencies.Reserve(held.size());
    for (const Held& frame : held) {
        const auto found = emitted.find(frame.timestampNs);
        if (found != emitted.end()) {
            latencies.Add(frame.heldNs - found->second);
        }
    }
    return latencies;
}

// Buffers on their way from the waiting thread to the requeuing one.
class HandOff {
public:
    struct Item {
        void* buffer;
        std::int64_t heldNs;  // when EventGetData returned it
        bool measured;
    };
    void Put(const Item& item) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
        ready_.notify_one();
    }
    void Finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        ready_.notify_one();
    }
    // False once finished and empty.
    bool Take(Item* item) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return finished_ || !items_.empty(); });
        if (items_.empty()) {
            return false;
        }
        *item = items_.front();
        items_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> items_;
    bool finished_ = false;
};

void TwoThreadConsumer(benchmark::State& state, Size size, double framesPerSecond) {
    simcam::StreamingNode& node = NodeOf(size.model, 0);
    const std::unique_ptr<GenTLSession> opened = OpenSession(state, size);
    if (!opened) {
        return;
    }
    GenTLSession& session = *opened;
    std::vector<Held> held;
    held.reserve(static_cast<std::size_t>(state.max_iterations));
    HandOff handOff;
    std::thread requeuer([&] {
        HandOff::Item item{};
        while (handOff.Take(&item)) {
            const std::uint64_t timestamp = session.Timestamp(item.buffer);
            benchmark::DoNotOptimize(session.FrameId(item.buffer));
            benchmark::DoNotOptimize(session.SizeFilled(item.buffer));
            if (item.measured) {
                held.push_back(Held{timestamp, item.heldNs});
            }
            session.Requeue(item.buffer);
        }
    });
    NodeOf(size.model, framesPerSecond);  // the camera starts streaming
    GC_ERROR status = GC_ERR_SUCCESS;
    const auto deliver = [&](bool measured) {
        void* buffer = session.NextBuffer(kWaitMs, &status);
        if (buffer == nullptr) {
            return false;
        }
        handOff.Put(HandOff::Item{buffer, MonotonicNs(), measured});
        return true;
    };
    bool ok = true;
    for (int i = 0; i < 4 * kWarmUpFrames && ok; ++i) {
        ok = deliver(false);
    }
    const std::uint64_t droppedBefore = node.GetStats().framesDropped;
    const std::uint64_t lostBefore = session.LostFrames();
    const std::uint64_t emptyBefore = session.EmptyWakeUps();
    const Meter meter;
    for (auto _ : state) {
        if (!ok || !(ok = deliver(true))) {
            state.SkipWithError(("no frame: " + std::to_string(status)).c_str());
            break;
        }
    }
    const std::uint64_t dropped = node.GetStats().framesDropped - droppedBefore;
    const std::uint64_t lost = session.LostFrames() - lostBefore;
    handOff.Finish();
    requeuer.join();
    NodeOf(size.model, 0);
    Latencies latencies = FromEmission(node.GetEmissions(), held);
    meter.Report(state, size, latencies);
    state.counters["dropped"] = static_cast<double>(dropped);
    state.counters["lost"] = static_cast<double>(lost);
    ReportEmptyWakeUps(state, session.EmptyWakeUps() - emptyBefore);
}

// A blocking wait for `fd` to be readable, then one read of `bytes` from it.
bool AwaitAndRead(int fd, void* into, std::size_t bytes) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, kWaitMs) == 1 && read(fd, into, bytes) == static_cast<ssize_t>(bytes);
}

// Per round trip, like a frame on the GenTL path: the main thread makes a frame
// readable (an eventfd write, as the simulated node does), the relay thread,
// which stands for the grab thread, wakes from poll, takes it, copies the frame
// from one of four sources into one of four destinations and writes a pipe, and
// the main thread wakes from poll and reads the pipe.
void ThreadHandOff(benchmark::State& state, Size size) {
    const int frame = eventfd(0, EFD_NONBLOCK);
    int pipeFds[2] = {-1, -1};
    if (frame == -1 || pipe(pipeFds) != 0) {
        state.SkipWithError("eventfd or pipe failed");
        return;
    }
    // Every page touched, like the driver's buffers and the consumer's.
    const std::vector<std::vector<std::uint8_t>> from(kBufferCount, std::vector<std::uint8_t>(size.Bytes(), 1));
    std::vector<std::vector<std::uint8_t>> to(kBufferCount, std::vector<std::uint8_t>(size.Bytes(), 2));
    std::thread relay([&] {
        std::uint64_t count = 0;
        std::size_t copies = 0;
        const char byte = 0;
        while (AwaitAndRead(frame, &count, sizeof count) && count == 1) {
            std::uint8_t* destination = to[copies % to.size()].data();
            std::memcpy(destination, from[copies % from.size()].data(), size.Bytes());
            ++copies;
            benchmark::DoNotOptimize(destination);
            benchmark::ClobberMemory();
            if (write(pipeFds[1], &byte, 1) != 1) {
                break;
            }
        }
    });
    const std::uint64_t one = 1;
    char byte = 0;
    const auto roundTrip = [&](std::int64_t* latency) {
        const std::int64_t start = MonotonicNs();
        const bool ok = write(frame, &one, sizeof one) == sizeof one && AwaitAndRead(pipeFds[0], &byte, 1);
        *latency = MonotonicNs() - start;
        return ok;
    };
    std::int64_t latency = 0;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        roundTrip(&latency);
    }
    Latencies latencies;
    latencies.Reserve(static_cast<std::size_t>(state.max_iterations));
    const Meter meter;
    for (auto _ : state) {
        if (!roundTrip(&latency)) {
            state.SkipWithError("hand-off failed");
            break;
        }
        latencies.Add(latency);
    }
    meter.Report(state, size, latencies);
    const std::uint64_t stop = 2;  // any count but one ends the relay
    if (write(frame, &stop, sizeof stop) != sizeof stop) {
        state.SkipWithError("stopping the relay failed");
    }
    relay.join();
    close(frame);
    close(pipeFds[0]);
    close(pipeFds[1]);
    ReportRatio(state, "vs_v4l2", V4l2CpuUs()[size.Name()]);
    if (state.iterations() > 0) {
        FloorCpuUs() = state.counters["cpu_us"];
    }
}

void FirstFrame(benchmark::State& state, Size size) {
    simcam::StreamingNode& node = NodeOf(size.model, 0);
    double prepareSeconds = 0;
    double copyFaults = 0;
    for (auto _ : state) {
        const std::int64_t preparing = MonotonicNs();
        const std::unique_ptr<GenTLSession> session =
            OpenSession(state, size, GenTLSession::Memory::kProducer, /*start=*/false);
        if (!session) {
            break;
        }
        const std::int64_t start = MonotonicNs();
        prepareSeconds += static_cast<double>(start - preparing) * 1e-9;
        std::string error;
        if (!session->Start(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const long faults = benchsupport::CountsNow().pageFaults;
        GC_ERROR status = GC_ERR_SUCCESS;
        void* buffer = node.EmitFrame() ? session->NextBuffer(kWaitMs, &status) : nullptr;
        const std::int64_t held = MonotonicNs();
        copyFaults += static_cast<double>(benchsupport::CountsNow().pageFaults - faults);
        if (buffer == nullptr) {
            state.SkipWithError(("no first frame: " + std::to_string(status)).c_str());
            break;
        }
        state.SetIterationTime(static_cast<double>(held - start) * 1e-9);
    }
    const double runs = static_cast<double>(state.iterations());
    if (runs > 0) {
        state.counters["prepare_ms"] = prepareSeconds / runs * 1e3;
        state.counters["copy_faults"] = copyFaults / runs;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that every thread's calls are counted.
    SyscallCounters::Instance();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const auto measured = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
    };
    // Per size the plain loop first, so that the producer's run can state its
    // ratio; the floor before the producer's run at its size.
    for (const Size& size : kSizes) {
        measured(benchmark::RegisterBenchmark(("V4l2Loop/" + size.Name()).c_str(), V4l2Loop, size));
        if (&size == &kSizes[0]) {
            measured(benchmark::RegisterBenchmark(("ThreadHandOff/" + size.Name()).c_str(), ThreadHandOff, size));
        }
        measured(benchmark::RegisterBenchmark(("GenTLLoop/" + size.Name()).c_str(), GenTLLoop, size));
    }
    // About ten seconds of a 1000 frames/s camera.
    constexpr double kRate = 1000;
    constexpr int kDeliveries = 10000;
    measured(benchmark::RegisterBenchmark(("TwoThreadConsumer/" + kSizes[0].Name() + "/1000fps").c_str(),
                                          TwoThreadConsumer, kSizes[0], kRate)
                 ->UseRealTime()
                 ->Iterations(kDeliveries));
    // A few fresh sessions at each full size.
    constexpr int kFirstFrames = 5;
    for (const Size& size : {kSizes[1], kSizes[2]}) {
        benchmark::RegisterBenchmark(("FirstFrame/" + size.Name()).c_str(), FirstFrame, size)
            ->UseManualTime()
            ->Iterations(kFirstFrames)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& producer : Producers()) {
        producer.second->GCCloseLib();
    }
    simcam::RemoveAllNodes();
    return 0;
}
