// Port-level costs of the framework: register reads and writes of a module-sized
// register map (exact start and inside a register), and an info answer with the
// trace switched off (the gate must keep formatting out of the path).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "framework/PortInfo.h"
#include "framework/RegisterMap.h"
#include "framework/Trace.h"

namespace {

// About the size of the data-stream module's map: 40 registers, strings among them.
void Fill(CRegisterMap& map) {
    for (uint64_t i = 0; i < 36; ++i) {
        map.DeclareUInt32(0x100 + 4 * i, CRegisterMap::kReadWrite, static_cast<uint32_t>(i), nullptr);
    }
    for (uint64_t i = 0; i < 4; ++i) {
        map.DeclareString(0x1000 + 0x100 * i, CRegisterMap::kReadOnly, "Stream0", 256, nullptr);
    }
}

void BM_RegisterReadExact(benchmark::State& state) {
    CRegisterMap map;
    Fill(map);
    uint32_t value = 0;
    for (auto _ : state) {
        map.Read(0x170, &value, sizeof value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_RegisterReadExact);

void BM_RegisterReadInside(benchmark::State& state) {
    CRegisterMap map;
    Fill(map);
    char text[16];
    for (auto _ : state) {
        map.Read(0x1304, text, sizeof text);  // inside the last string: walks the map
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_RegisterReadInside);

void BM_RegisterWriteChecked(benchmark::State& state) {
    CRegisterMap map;
    Fill(map);
    uint32_t value = 0;
    for (auto _ : state) {
        map.Write(0x170, &value, sizeof value);
        ++value;
    }
}
BENCHMARK(BM_RegisterWriteChecked);

void BM_PortInfoStringTraceOff(benchmark::State& state) {
    if (TraceFlags() != 0) {
        state.SkipWithError("run with GENTL_TRACE_FLAGS unset");
        return;
    }
    const CDefaultPortInfo info(0, "Halvik XOLM GenTL Stream Port", "DataStream", "Stream Port", "Halvik", "XOLM",
                                "1.0.0.0", "Custom", "Stream Port");
    char text[64];
    for (auto _ : state) {
        INFO_DATATYPE type = 0;
        size_t size = sizeof text;
        benchmark::DoNotOptimize(info.GetInfo(PORT_INFO_ID, &type, text, &size));
    }
}
BENCHMARK(BM_PortInfoStringTraceOff);

}  // namespace

BENCHMARK_MAIN();
