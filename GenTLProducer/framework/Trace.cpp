/*
 * Reads the two trace settings once, parses them like C integer constants, and writes trace lines
 * to standard error. It also finds the path of the file holding this code through dladdr.
 * TraceFlags and TraceLevel return the values cached by the first call to Settings, which
 * g_settingsRead forces during static initialisation.
 */
#include "framework/Trace.h"

#include <dlfcn.h>
#include <libgen.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct TraceSettings {
    uint32_t flags;
    uint32_t level;
};

const TraceSettings& Settings() {
    // Flags first, then level; function-local so that any static initialiser
    // that traces sees the settings already read.
    static const TraceSettings settings = [] {
        TraceSettings s;
        s.flags = ReadTraceEnvInt("GENTL_TRACE_FLAGS");
        s.level = ReadTraceEnvInt("GENTL_TRACE_LEVEL");
        return s;
    }();
    return settings;
}

// Reads the settings while the library loads, so later environment changes have no effect.
const bool g_settingsRead = (Settings(), true);

}  // namespace

uint32_t ParseTraceSetting(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const char* p = text;
    // The sign is taken here rather than by strtoull, so negative values wrap explicitly. The
    // digit test that follows rejects texts like "+ 5" or "x1" with 0.
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return 0;  // nothing converted
    }
    errno = 0;
    // Base 0 reads the prefix: "0x1F" is 31, "017" is 15, "9" is 9. Parsing stops at the first
    // character not valid for the base.
    const unsigned long long magnitude = std::strtoull(p, nullptr, 0);
    // Overflow ignores the sign: "-0x100000000" also gives 0xFFFFFFFF.
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull) {
        return 0xFFFFFFFFu;
    }
    const uint32_t value = static_cast<uint32_t>(magnitude);
    // For example, "-2" gives 0xFFFFFFFE.
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

uint32_t ReadTraceEnvInt(const char* name) {
    return ParseTraceSetting(std::getenv(name));
}

uint32_t TraceFlags() {
    return Settings().flags;
}
uint32_t TraceLevel() {
    return Settings().level;
}

void TraceOut(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    line[sizeof line - 1] = '\0';
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
}

void TraceText(const char* text) {
    TraceOut("%s", text != nullptr ? text : "");
}

std::string GetLibraryPath(int selector) {
    Dl_info info{};
    // Looking up the address of this very function names the loaded file that contains the code.
    if (dladdr(reinterpret_cast<void*>(&GetLibraryPath), &info) == 0 || info.dli_fname == nullptr) {
        if (TraceEnabled(kTraceLibraryPath, 2)) {
            const char* error = dlerror();
            TraceOut("dladdr failed: %s", error != nullptr ? error : "");
        }
        return std::string();
    }
    switch (selector) {
        case kLibraryFullPath:
            return info.dli_fname;
        case kLibraryFileName: {
            // basename may modify its argument: work on a private copy.
            std::vector<char> copy(info.dli_fname, info.dli_fname + std::char_traits<char>::length(info.dli_fname) + 1);
            return basename(copy.data());
        }
        default:
            return std::string();
    }
}
