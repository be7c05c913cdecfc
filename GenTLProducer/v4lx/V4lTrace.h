// The capture library's trace: time-stamped lines on standard error, filtered by
// a category mask (V4LXAPI_TRACE_FLAGS, default all bits) and a level
// (V4LXAPI_TRACE_LEVEL, default 3, compared as unsigned), both read at load.
#pragma once

#include <cstdint>

namespace V4lX {

// Categories (bits of V4LXAPI_TRACE_FLAGS).
enum TraceCategory : std::uint32_t {
    kTraceDiscovery = 1,  // node scan, node queries, file list
    kTraceCapture = 4,    // stream grabber, its buffers and grab thread
};

// Minimum levels of the lines.
enum TraceLevel : std::uint32_t {
    kTraceFailure = 2,
    kTraceFrameSize = 3,
    kTraceNotable = 4,
    kTraceDetail = 5,
};

struct TraceSettings {
    std::uint32_t flags = 0xFFFFFFFFu;
    std::uint32_t level = 3;
};

// Reads both settings from the environment (what the library does at load).
TraceSettings LoadTraceSettings();
const TraceSettings& GetTraceSettings();
// For tests only; not safe while other threads trace.
void SetTraceSettingsForTesting(const TraceSettings& settings);

// The gate: the category's bit is set and the level is at least `minLevel`.
inline bool TraceEnabled(std::uint32_t category, std::uint32_t minLevel) {
    const TraceSettings& s = GetTraceSettings();
    return (s.flags & category) != 0 && s.level >= minLevel;
}

// Writes one line "DD.MM.YYYY hh:mm:ss.uuuuuu <message>\n"; the message is cut to
// 511 characters. Does not test the gate.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace V4lX

// A trace line whose arguments are evaluated only when the gate passes.
#define V4LX_TRACE(category, minLevel, ...)               \
    do {                                                  \
        if (::V4lX::TraceEnabled((category), (minLevel))) \
            ::V4lX::LogMessage(__VA_ARGS__);              \
    } while (0)
