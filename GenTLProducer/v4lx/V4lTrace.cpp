/*
 * Keeps the trace settings in one function-local static, filled from the environment on first use
 * and forced at library load through a namespace-scope reference. It also writes the time-stamped
 * trace lines to standard error.
 */
#include "v4lx/V4lTrace.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "mcm/LogStream.h"

namespace V4lX {
namespace {

TraceSettings& Settings() {
    // C++ runs this initialiser once, on the first call, even when threads race to make that call.
    static TraceSettings settings = LoadTraceSettings();
    return settings;
}

// Read at load, before any GenTL call.
const TraceSettings& g_loadedSettings = Settings();

}  // namespace

TraceSettings LoadTraceSettings() {
    TraceSettings s;
    // Unless the environment sets it, the default of -1 becomes 0xFFFFFFFF after the cast, so
    // every category bit is set.
    s.flags = static_cast<std::uint32_t>(ReadEnvIntDefault("V4LXAPI_TRACE_FLAGS", -1));
    s.level = static_cast<std::uint32_t>(ReadEnvIntDefault("V4LXAPI_TRACE_LEVEL", 3));
    return s;
}

const TraceSettings& GetTraceSettings() {
    (void)g_loadedSettings;
    return Settings();
}

void SetTraceSettingsForTesting(const TraceSettings& settings) {
    Settings() = settings;
}

void LogMessage(const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    message[sizeof message - 1] = '\0';

    timeval now;
    gettimeofday(&now, nullptr);
    std::tm local;
    // localtime_r fills a local struct, so trace lines written at the same time by different
    // threads do not share the library's static result.
    localtime_r(&now.tv_sec, &local);
    // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900.
    std::fprintf(stderr, "%02d.%02d.%04d %02d:%02d:%02d.%06d %s\n", local.tm_mday, local.tm_mon + 1,
                 local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec),
                 message);
}

}  // namespace V4lX
