/*
 * Holds the module's log settings and delivers messages to syslog, standard error and the kernel
 * log. The settings are loaded from the environment once into a function-local static, which
 * g_loadedSettings forces at load time. McmLogEnabled gates LogStream statements, while McmTrace
 * and the LogStream destructor each check the level of every output on their own.
 */
#include "mcm/LogStream.h"

#include <sys/time.h>
#include <syslog.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>

namespace {

McmLogSettings& Settings() {
    static McmLogSettings settings = LoadMcmLogSettings();
    return settings;
}

// Read at load, before any GenTL call.
const McmLogSettings& g_loadedSettings = Settings();

// Syslog priorities fall as severity rises, so a setting takes its own level and every more severe
// one. A setting of 5 takes errors (3), warnings (4) and notices (5); the default 2 takes none of
// the named levels.
bool Takes(int setting, int level) {
    return setting >= level;
}

// Every bit of the category must be set in the flags, so category 0 always passes and flags -1
// pass every category.
bool CategoryPasses(std::uint32_t category) {
    return (category & static_cast<std::uint32_t>(Settings().flags)) == category;
}

}  // namespace

int ReadEnvIntDefault(const char* name, int def) {
    const char* text = std::getenv(name);
    int value = 0;
    // An empty value or one that does not start with a number gives the default.
    if (text == nullptr || std::sscanf(text, "%i", &value) != 1) {
        return def;
    }
    return value;
}

McmLogSettings LoadMcmLogSettings() {
    McmLogSettings s;
    s.syslogLevel = ReadEnvIntDefault("MCM_TRACE_LEVEL_SYSLOG", 2);
    s.consoleLevel = ReadEnvIntDefault("MCM_TRACE_LEVEL_CONSOLE", 5);
    s.kernelLevel = ReadEnvIntDefault("MCM_TRACE_LEVEL_KERNEL", 2);
    s.flags = ReadEnvIntDefault("MCM_TRACE_FLAGS", -1);
    return s;
}

const McmLogSettings& GetMcmLogSettings() {
    (void)g_loadedSettings;
    return Settings();
}

void SetMcmLogSettingsForTesting(const McmLogSettings& settings) {
    Settings() = settings;
}

bool McmLogEnabled(std::uint32_t category, int level) {
    const McmLogSettings& s = Settings();
    if (category == 0) {
        return Takes(s.syslogLevel, level) || Takes(s.consoleLevel, level) || Takes(s.kernelLevel, level);
    }
    return CategoryPasses(category) && (Takes(s.syslogLevel, level) || Takes(s.consoleLevel, level));
}

const char* McmTimestamp() {
    static timeval start;
    static std::once_flag startOnce;
    // The first call in any thread fixes the start, so stamps count from the first stamp.
    std::call_once(startOnce, [] { gettimeofday(&start, nullptr); });
    timeval now;
    gettimeofday(&now, nullptr);
    long seconds = now.tv_sec - start.tv_sec;
    long micros = now.tv_usec - start.tv_usec;
    // Borrows a second when the microseconds go negative: a start of 10.900000 and a now of
    // 12.100000 give 1.200000.
    if (micros < 0) {
        micros += 1000000;
        seconds -= 1;
    }
    thread_local char buffer[64];
    std::snprintf(buffer, sizeof buffer, "+% 5ld.%06ld", seconds, micros);
    return buffer;
}

FILE* OpenKernelLog() {
    // A local static is opened only once, even under concurrent first calls; a failed open stays
    // null for good.
    static FILE* const stream = std::fopen("/dev/kmsg", "we");  // "e": close-on-exec
    return stream;
}

void McmTrace(int level, std::uint32_t category, const char* format, ...) {
    if (!CategoryPasses(category)) {
        return;
    }
    const McmLogSettings& s = Settings();
    va_list args;
    if (Takes(s.syslogLevel, level)) {
        // Each output starts its own va_list, because one vprintf-style call uses a list up.
        va_start(args, format);
        vsyslog(level, format, args);
        va_end(args);
    }
    if (Takes(s.consoleLevel, level)) {
        char* consoleFormat = nullptr;
        if (asprintf(&consoleFormat, "[%s][%06x][%-12s] %s", McmTimestamp(), category, "", format) >= 0) {
            va_start(args, format);
            std::vfprintf(stderr, consoleFormat, args);
            va_end(args);
            std::fflush(stderr);
            std::free(consoleFormat);
        }
    }
    if (Takes(s.kernelLevel, level)) {
        FILE* kernel = OpenKernelLog();
        char* kernelFormat = nullptr;
        if (kernel != nullptr && asprintf(&kernelFormat, "\n[%-12s] %s", "", format) >= 0) {
            va_start(args, format);
            std::vfprintf(kernel, kernelFormat, args);
            va_end(args);
            std::fflush(kernel);
            std::free(kernelFormat);
        }
    }
}

LogStream::~LogStream() {
    // The try block keeps any exception from forming or writing the text inside the destructor.
    try {
        const McmLogSettings& s = Settings();
        const std::string text = str();
        if (Takes(s.consoleLevel, level)) {
            std::fprintf(stderr, "[%s][%06x] %s", McmTimestamp(), category, text.c_str());
            std::fflush(stderr);
        }
        if (Takes(s.syslogLevel, level)) {
            syslog(level, "%s", text.c_str());
        }
        if (Takes(s.kernelLevel, level)) {
            if (FILE* kernel = OpenKernelLog()) {
                std::fprintf(kernel, "\n] %s", text.c_str());
                std::fflush(kernel);
            }
        }
    } catch (...) {
    }
}
