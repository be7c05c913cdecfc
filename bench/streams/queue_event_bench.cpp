// Costs on the delivery path: one queue move, one pipe-signal set and reset, and
// one event wait that finds its signal set.
#include <benchmark/benchmark.h>

#include "framework/BufferQueue.h"
#include "framework/DefaultEvent.h"
#include "framework/DefaultStreamBuffer.h"
#include "framework/WaitExEvent.h"

namespace {

// Each iteration makes two moves, the buffer going to b and back to a. The buffer is put in a
// before the loop, so every iteration starts and ends with it there.
void BM_MoveToQueue(benchmark::State& state) {
    BufferQueue a;
    BufferQueue b;
    b.signal = WaitExEventCreate();  // the output queue's move also sets and resets its signal
    CDefaultStreamBuffer buffer(0, 0);
    BufferQueue::MoveToQueue(&a, &buffer);
    for (auto _ : state) {
        BufferQueue::MoveToQueue(&b, &buffer);
        BufferQueue::MoveToQueue(&a, &buffer);
    }
    // The buffer ends the run in a, so it is unlinked there before the buffer and the queues go
    // out of scope.
    a.UnlinkAll();
    WaitExEventClose(b.signal);
}
BENCHMARK(BM_MoveToQueue);

void BM_SignalSetReset(benchmark::State& state) {
    WaitExEvent* signal = WaitExEventCreate();
    for (auto _ : state) {
        WaitExEventSet(signal);
        WaitExEventReset(signal);
    }
    WaitExEventClose(signal);
}
BENCHMARK(BM_SignalSetReset);

// An event whose data extraction only resets the watched signal. Each GetData therefore uses up
// the set made just before it, and the next iteration starts from a reset signal. The info queries
// answer GC_ERR_NOT_IMPLEMENTED because the benchmark never asks them.
class SourceEvent : public CDefaultEvent {
public:
    explicit SourceEvent(WaitExEvent* source) : source_(source) {}
    ~SourceEvent() override { Deinit(); }
    GC_ERROR GetInfo(EVENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetDataInfo(const void*, size_t, EVENT_DATA_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR Flush() override { return GC_ERR_SUCCESS; }
    GC_ERROR ExtractEventData(void*, size_t*) override {
        WaitExEventReset(source_);
        return GC_ERR_SUCCESS;
    }

private:
    WaitExEvent* source_;
};

// The signal is set just before each GetData, so the wait (timeout 1000) finds it already set and
// never blocks. The figure is the cost of a wait that succeeds at once.
void BM_EventWaitWithSignalSet(benchmark::State& state) {
    WaitExEvent* source = WaitExEventCreate();
    SourceEvent event(source);
    WaitExEvent* watched[] = {source};
    event.Init(watched, 1);
    size_t size = 0;
    for (auto _ : state) {
        WaitExEventSet(source);
        benchmark::DoNotOptimize(event.GetData(nullptr, &size, 1000));
    }
    // The event is deinitialised before the signal it watches is closed.
    event.Deinit();
    WaitExEventClose(source);
}
BENCHMARK(BM_EventWaitWithSignalSet);

}  // namespace

BENCHMARK_MAIN();
