// The module log: messages with a syslog level and a category bit, offered to
// syslog, the console (standard error, with a time stamp) and the kernel log
// ("/dev/kmsg"). Settings come from the environment once, at load:
// MCM_TRACE_LEVEL_SYSLOG (2), MCM_TRACE_LEVEL_CONSOLE (5), MCM_TRACE_LEVEL_KERNEL (2)
// and MCM_TRACE_FLAGS (all bits).
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>

// Levels (syslog priorities); the caller writes the matching prefix into the text.
enum McmLogLevel : int {
    kMcmError = 3,    // "ERROR: "
    kMcmWarning = 4,  // "WARNING: "
    kMcmNotice = 5,   // "NOTICE: "
    kMcmInfo = 6,     // "INFO: "
    kMcmDebug = 7,    // "DEBUG: "
};

// Categories: bits of MCM_TRACE_FLAGS. Category 0 is never filtered.
enum McmLogCategory : std::uint32_t {
    kMcmCatGeneral = 0,
    kMcmCatFirmware = 1,      // ISP firmware upload
    kMcmCatCameraModule = 2,  // camera-module operations
    kMcmCatRegister = 4,      // register traffic of the bus devices
    kMcmCatMapping = 8,       // address windows and address mapping
};

struct McmLogSettings {
    int syslogLevel = 2;
    int consoleLevel = 5;
    int kernelLevel = 2;
    int flags = -1;
};

// The value of an environment variable read with "%i" (decimal, 0x hexadecimal,
// leading-zero octal); `def` when unset or unreadable.
int ReadEnvIntDefault(const char* name, int def);

// Reads the four settings from the environment (what the library does at load).
McmLogSettings LoadMcmLogSettings();

// The settings in force.
const McmLogSettings& GetMcmLogSettings();

// Replaces the settings in force. For tests only; not safe while other threads log.
void SetMcmLogSettingsForTesting(const McmLogSettings& settings);

// Gate of a log statement: ERROR/WARNING/NOTICE (category 0) pass when any output
// takes the level; INFO/DEBUG need every bit of their category in the flags and the
// syslog or the console level to take them.
bool McmLogEnabled(std::uint32_t category, int level);

// printf-style message; the format carries its level prefix and newline.
void McmTrace(int level, std::uint32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Time since the first time stamp as "+% 5ld.%06ld". The text lives in a
// per-thread buffer until the calling thread forms the next one.
const char* McmTimestamp();

// The kernel-log stream, opened once; null when "/dev/kmsg" cannot be opened.
FILE* OpenKernelLog();

// A string stream that emits its text to the module log when destroyed.
class LogStream : public std::ostringstream {
public:
    LogStream(std::uint32_t category, int level) : category(category), level(level) {}
    ~LogStream() override;

    std::uint32_t category;
    int level;
};

// A log statement: the text is formed only when the gate passes, e.g.
//   MCM_LOG(kMcmCatRegister, kMcmDebug) << "DEBUG: " << ... << "\n";
#define MCM_LOG(category, level)                 \
    if (!::McmLogEnabled((category), (level))) { \
    } else                                       \
        ::LogStream((category), (level))
